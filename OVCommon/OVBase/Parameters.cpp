/*
 * Holds one descriptor per parameter and reads and writes each current value through typed getters
 * and setters. Each of these goes through descriptor(), which throws std::out_of_range for a bad
 * index. Undo and redo are lists of change groups, each mapping a parameter index to the value it
 * held before the group; applying a group pushes the values it replaced onto the other list. The
 * change hooks and pointScale do nothing here, so in this class points are stored unscaled and
 * history changes are reported to no one.
 */
#include "OVCommon/OVBase/Parameters.h"

#include <stdexcept>
#include <utility>

namespace OV::Host::Param {

Parameters::Parameters() = default;
Parameters::Parameters(const Parameters& other) = default;
Parameters::~Parameters() = default;

void Parameters::checkIndex(int index, const char* where) const {
    // A negative index is rejected before the cast to size_t, where it would turn into a huge
    // value.
    if (index < 0 || static_cast<std::size_t>(index) >= descriptors_.size())
        throw std::out_of_range(std::string(where) + ": parameter index " + std::to_string(index) +
                                " out of range (" + std::to_string(descriptors_.size()) + " parameters)");
}

ParamDesc& Parameters::descriptor(int index) {
    checkIndex(index, "descriptor");
    return descriptors_[static_cast<std::size_t>(index)];
}

const ParamDesc& Parameters::descriptor(int index) const {
    checkIndex(index, "descriptor");
    return descriptors_[static_cast<std::size_t>(index)];
}

void Parameters::resetToDefaults() {
    for (int i = 0; i < count(); ++i) {
        ParamDesc& d = descriptors_[static_cast<std::size_t>(i)];
        // The whole value is copied, text and colour words included; only didChangeValue runs, and
        // nothing enters the history.
        d.values[kCurrent] = d.values[kDefault];
        didChangeValue(i);
    }
}

void Parameters::willChangeValue(int) {}
void Parameters::didChangeValue(int) {}

void Parameters::willChangeAllValues() {
    for (int i = 0; i < count(); ++i) willChangeValue(i);
}

void Parameters::didChangeAllValues() {
    for (int i = 0; i < count(); ++i) didChangeValue(i);
}

void Parameters::copyValuesFrom(const Parameters& other) {
    if (&other == this) return;
    // The history and its nesting come along, so an undo on either set afterwards acts on that
    // set's own copy only.
    descriptors_ = other.descriptors_;
    undo_ = other.undo_;
    redo_ = other.redo_;
    nesting_ = other.nesting_;
    historyTarget_ = other.historyTarget_;
}

// ---- getters -------------------------------------------------------------

double Parameters::getFloat(int index) const { return descriptor(index).current().asDouble(); }
std::int32_t Parameters::getInt(int index) const { return descriptor(index).current().asInt(); }
bool Parameters::getBool(int index) const { return descriptor(index).current().asBool(); }

Color Parameters::getColor(int index) const {
    const ParamValue& v = descriptor(index).current();
    return {v.asDouble(), v.word1, v.word2};
}

Point Parameters::scaledPoint(int index) const {
    const ParamDesc& d = descriptor(index);
    // Example: stored (10, 20) with a point scale of 2 and 0.5 reads as (20, 10); the base
    // pointScale gives 1 and 1.
    Point p{d.current().asDouble(), d.current().word1};
    if (d.flags & ParamFlag::AbsolutePoint) return p;
    float sx = 1.0f, sy = 1.0f;
    pointScale(sx, sy);
    p.x *= sx;
    p.y *= sy;
    return p;
}

void Parameters::storeScaledPoint(const Point& value, int index) {
    ParamDesc& d = descriptor(index);
    double x = value.x, y = value.y;
    // This is the inverse of scaledPoint, dividing by the scale, so a point read and stored again
    // under the same scale keeps its value up to rounding.
    if (!(d.flags & ParamFlag::AbsolutePoint)) {
        float sx = 1.0f, sy = 1.0f;
        pointScale(sx, sy);
        x /= sx;
        y /= sy;
    }
    d.current().setDouble(x);
    d.current().word1 = y;
}

Point Parameters::getPoint(int index) const { return scaledPoint(index); }
std::string Parameters::getString(int index) const { return descriptor(index).current().text; }
std::int64_t Parameters::getReserved(int) const { return 0; }

// The timed forms of the host-neutral set ignore the time. They call the base
// forms directly: a derived set routes its plain getters through these.
double Parameters::getFloatAt(int index, double) const { return Parameters::getFloat(index); }
std::int32_t Parameters::getIntAt(int index, double) const { return Parameters::getInt(index); }
bool Parameters::getBoolAt(int index, double) const { return Parameters::getBool(index); }
Color Parameters::getColorAt(int index, double) const { return Parameters::getColor(index); }
Point Parameters::getPointAt(int index, double) const { return Parameters::getPoint(index); }
std::string Parameters::getStringAt(int index, double) const { return Parameters::getString(index); }
std::int64_t Parameters::getReservedAt(int, double) const { return 0; }

// ---- setters -------------------------------------------------------------

void Parameters::setFloat(double value, int index) {
    ParamDesc& d = descriptor(index);
    // Limits come from the parameter range, not the slider range: with 0 to 1, 1.5 stores 1 and -2
    // stores 0.
    const double lo = d.values[kParamMin].asDouble();
    const double hi = d.values[kParamMax].asDouble();
    // Minimum first, so an inverted range stores the minimum; NaN passes.
    if (lo > value)
        value = lo;
    else if (value > hi)
        value = hi;
    d.current().setDouble(value);
}

void Parameters::setInt(std::int32_t value, int index) {
    ParamDesc& d = descriptor(index);
    const std::int32_t lo = d.values[kParamMin].asInt();
    const std::int32_t hi = d.values[kParamMax].asInt();
    // This is the same clamp as setFloat, on the low 32 bits. With an inverted range of 5 to 1, a
    // value below 5 stores 5 and any other value stores 1.
    if (lo > value)
        value = lo;
    else if (value > hi)
        value = hi;
    d.current().setInt(value);
}

void Parameters::setBool(bool value, int index) { descriptor(index).current().setBool(value); }

void Parameters::setColor(const Color& value, int index) {
    ParamValue& v = descriptor(index).current();
    // Red goes in word0 as a double, so getFloat on a colour reads its red.
    v.setDouble(value.red);
    v.word1 = value.green;
    v.word2 = value.blue;
}

void Parameters::setPoint(const Point& value, int index) { storeScaledPoint(value, index); }
void Parameters::setString(const std::string& value, int index) { descriptor(index).current().text = value; }
void Parameters::setReserved(int) {}

// Unlike setFloat and setInt, the timed forms store the value without clamping it to the parameter
// range.
void Parameters::setFloatAt(double value, int index, double) { descriptor(index).current().setDouble(value); }
void Parameters::setIntAt(std::int32_t value, int index, double) { descriptor(index).current().setInt(value); }
void Parameters::setBoolAt(bool value, int index, double) { Parameters::setBool(value, index); }
void Parameters::setColorAt(const Color& value, int index, double) { Parameters::setColor(value, index); }
void Parameters::setPointAt(const Point& value, int index, double) { Parameters::setPoint(value, index); }
void Parameters::setStringAt(const std::string& value, int index, double) { Parameters::setString(value, index); }
void Parameters::setReservedAt(int, double) {}
void Parameters::setVisible(bool, int) {}
std::int64_t Parameters::reservedQuery() const { return 0; }
void Parameters::reservedHookA() {}
void Parameters::pointScale(float& x, float& y) const {
    x = 1.0f;
    y = 1.0f;
}
void Parameters::reservedHookB() {}
void Parameters::reservedHookC() {}

// ---- history -------------------------------------------------------------

void Parameters::beginChangeGroup() {
    // Only the outermost begin opens a group, and a count of 0 or below is set to 1 here. Two
    // nested begins give nesting 2 and one group.
    if (nesting_++ <= 0) {
        nesting_ = 1;
        undo_.emplace_back();
    }
}

void Parameters::endChangeGroup() {
    // Inner ends only count down. The outermost end resets the count to 0 and drops its group if
    // nothing was recorded in it.
    if (nesting_-- > 1) return;
    nesting_ = 0;
    if (!undo_.empty() && undo_.back().empty()) undo_.pop_back();
}

void Parameters::recordChange(int index) {
    const ParamDesc& d = descriptor(index);
    // The value is captured before the change, so callers record first and then write. A new
    // change clears redo, since redo groups no longer follow from the present values.
    if (d.flags & ParamFlag::NoUndo) return;
    redo_.clear();
    // A change outside any group forms a group of its own.
    if (nesting_ <= 0 || undo_.empty()) undo_.emplace_back();
    if (undo_.back().count(index)) return;  // the group keeps the oldest value
    // willChangeValue therefore runs once per index per group, on the first change only.
    willChangeValue(index);
    undo_.back()[index] = descriptors_[static_cast<std::size_t>(index)].current();
}

void Parameters::recordAllChanges() {
    // Ends the group on every way out, including a throw from recordChange.
    struct Closer {
        Parameters& p;
        ~Closer() { p.endChangeGroup(); }
    };
    beginChangeGroup();
    Closer closer{*this};
    for (int i = 0; i < count(); ++i) recordChange(i);
}

void Parameters::applyChangeGroup(const ChangeGroup& group, HistoryList target) {
    if (group.empty()) return;
    // Every index checked first, so a foreign group changes nothing.
    for (const auto& entry : group) checkIndex(entry.first, "applyChangeGroup");
    History& list = target == HistoryList::Undo ? undo_ : redo_;
    // applied collects the replaced values, so the group pushed is the inverse of the one applied;
    // an empty group pushes nothing.
    ChangeGroup applied;
    for (const auto& [index, value] : group) {
        ParamDesc& d = descriptor(index);
        willChangeValue(index);
        applied[index] = d.current();
        d.current() = value;
        didChangeValue(index);
    }
    list.push_back(std::move(applied));
}

void Parameters::stepHistory(History& from, HistoryList to) {
    // Taken off the list first: applying appends to a list and may move it.
    ChangeGroup group = std::move(from.back());
    from.pop_back();
    applyChangeGroup(group, to);
}

// Only the undo list is checked, since groups are opened empty only there.
void Parameters::dropEmptyLastGroup() {
    if (!undo_.empty() && undo_.back().empty()) undo_.pop_back();
}

bool Parameters::undo() {
    // Resetting the nesting closes any open group, so an undo in the middle of a group starts
    // afresh.
    nesting_ = 0;
    dropEmptyLastGroup();
    if (undo_.empty()) return false;
    stepHistory(undo_, HistoryList::Redo);
    return true;
}

bool Parameters::redo() {
    nesting_ = 0;
    dropEmptyLastGroup();
    if (redo_.empty()) return false;
    stepHistory(redo_, HistoryList::Undo);
    return true;
}

void Parameters::dropEmptyChangeGroup() {
    nesting_ = 0;
    dropEmptyLastGroup();
}

bool Parameters::goToHistoryPosition() {
    nesting_ = 0;
    dropEmptyLastGroup();
    // historyTarget_ 0 means no target, and t asks for an undo list of t - 1 groups. With 5 undo
    // groups, t 3 undoes 3 groups and t 6 changes nothing. t 8 redoes up to 2 groups, stopping
    // early when redo runs out, yet still answers true.
    const std::uint64_t t = historyTarget_;
    if (t == 0) return false;
    const std::uint64_t want = t - 1;
    if (want < undo_.size()) {
        while (undo_.size() > want) stepHistory(undo_, HistoryList::Redo);
        return true;
    }
    if (want == undo_.size()) return true;
    if (redo_.empty()) return false;
    while (undo_.size() < want && !redo_.empty()) stepHistory(redo_, HistoryList::Undo);
    return true;
}

void applyCodeRecords(Parameters& params, std::span<const CodeRecord> records) {
    auto& descs = params.descriptors();
    // Records beyond the descriptor count are ignored; fewer records throw before anything
    // changes.
    if (records.size() < descs.size())
        throw std::out_of_range("applyCodeRecords: " + std::to_string(records.size()) + " records for " +
                                std::to_string(descs.size()) + " parameters");
    // Check every record before the first change, so a refusal changes nothing.
    for (std::size_t i = 0; i < descs.size(); ++i) {
        const auto& e = records[i].entryValues;
        if (!e.empty() && e.size() < descs[i].entryValues.size())
            throw std::out_of_range("applyCodeRecords: record " + std::to_string(i) + " has " +
                                    std::to_string(e.size()) + " entry values, the parameter " +
                                    std::to_string(descs[i].entryValues.size()));
    }
    // applyCodeRecord checks each record again, but the loop above has already ruled out a throw
    // here.
    for (std::size_t i = 0; i < descs.size(); ++i) applyCodeRecord(descs[i], records[i]);
}

}  // namespace OV::Host::Param
