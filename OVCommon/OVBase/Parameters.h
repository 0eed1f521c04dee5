#pragma once
// A parameter set without a host: values live in the descriptors, with an undo
// history of change groups and a preset file. The FxPlug set derives from it.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "OVCommon/OVBase/ParamDesc.h"

namespace OV::Host::Param {

struct Color {
    double red = 0.0, green = 0.0, blue = 0.0;
    friend bool operator==(const Color&, const Color&) = default;
};
struct Point {
    double x = 0.0, y = 0.0;
    friend bool operator==(const Point&, const Point&) = default;
};

class Parameters {
public:
    // Values each parameter held before a change, by ascending index.
    using ChangeGroup = std::map<int, ParamValue>;
    using History = std::vector<ChangeGroup>;  // oldest first
    enum class HistoryList { Undo, Redo };

    Parameters();
    Parameters& operator=(const Parameters&) = delete;
    virtual ~Parameters();

    // Every parameter back to its default, then didChangeValue per index.
    virtual void resetToDefaults();
    // Preset file. Both report failure by exception and change nothing then:
    // save refuses (std::invalid_argument) what it cannot write back and leaves
    // the file untouched; load throws OV::SysException when the file cannot be
    // read and OV::Exception when it is malformed, with every value as it was.
    // A saved file keeps its owner, group, mode and access list: the same
    // people may open it after a save as before.
    virtual void saveToFile(const std::string& path, const char* pluginName, const char* versionText);
    virtual void loadFromFile(const std::string& path);
    virtual void willChangeValue(int index);
    virtual void didChangeValue(int index);
    virtual void willChangeAllValues();
    virtual void didChangeAllValues();
    // Descriptors, both histories, nesting and history target of other.
    virtual void copyValuesFrom(const Parameters& other);

    // Typed access by index (declaration order). Every index is checked:
    // std::out_of_range for one that names no declared parameter.
    virtual double getFloat(int index) const;
    virtual std::int32_t getInt(int index) const;
    virtual bool getBool(int index) const;
    virtual Color getColor(int index) const;
    virtual Point getPoint(int index) const;
    virtual std::string getString(int index) const;
    virtual std::int64_t getReserved(int index) const;
    virtual double getFloatAt(int index, double time) const;
    virtual std::int32_t getIntAt(int index, double time) const;
    virtual bool getBoolAt(int index, double time) const;
    virtual Color getColorAt(int index, double time) const;
    virtual Point getPointAt(int index, double time) const;
    virtual std::string getStringAt(int index, double time) const;
    virtual std::int64_t getReservedAt(int index, double time) const;

    // The plain setters clamp floats and ints to the parameter range; the
    // timed ones store as given.
    virtual void setFloat(double value, int index);
    virtual void setInt(std::int32_t value, int index);
    virtual void setBool(bool value, int index);
    virtual void setColor(const Color& value, int index);
    virtual void setPoint(const Point& value, int index);
    virtual void setString(const std::string& value, int index);
    virtual void setReserved(int index);
    virtual void setFloatAt(double value, int index, double time);
    virtual void setIntAt(std::int32_t value, int index, double time);
    virtual void setBoolAt(bool value, int index, double time);
    virtual void setColorAt(const Color& value, int index, double time);
    virtual void setPointAt(const Point& value, int index, double time);
    virtual void setStringAt(const std::string& value, int index, double time);
    virtual void setReservedAt(int index, double time);
    virtual void setVisible(bool show, int index);
    virtual std::int64_t reservedQuery() const;
    virtual void reservedHookA();
    virtual void pointScale(float& x, float& y) const;
    virtual void reservedHookB();
    virtual void reservedHookC();

    // Descriptors.
    std::vector<ParamDesc>& descriptors() { return descriptors_; }
    const std::vector<ParamDesc>& descriptors() const { return descriptors_; }
    void declare(ParamDesc desc) { descriptors_.push_back(std::move(desc)); }
    int count() const { return static_cast<int>(descriptors_.size()); }
    ParamDesc& descriptor(int index);
    const ParamDesc& descriptor(int index) const;

    // History (no caller in the effect).
    void beginChangeGroup();
    void endChangeGroup();
    void recordChange(int index);
    void recordAllChanges();
    bool undo();
    bool redo();
    void dropEmptyChangeGroup();
    bool goToHistoryPosition();
    void applyChangeGroup(const ChangeGroup& group, HistoryList target);

    const History& undoList() const { return undo_; }
    const History& redoList() const { return redo_; }
    int nesting() const { return nesting_; }
    std::uint64_t historyTarget() const { return historyTarget_; }
    // The position goToHistoryPosition moves to: n + 1 stands after n groups.
    void setHistoryTarget(std::uint64_t target) { historyTarget_ = target; }
    // Marks the present as the position to come back to.
    void markHistoryPosition() { historyTarget_ = undo_.size() + 1; }

protected:
    Parameters(const Parameters& other);
    // Throws std::out_of_range naming the operation.
    void checkIndex(int index, const char* where) const;

    // The host-neutral point rule, shared with the FxPlug set's in-memory path.
    Point scaledPoint(int index) const;
    void storeScaledPoint(const Point& value, int index);

private:
    void dropEmptyLastGroup();
    // Moves the last group of from onto to (applied), dropping it from from.
    void stepHistory(History& from, HistoryList to);

    std::vector<ParamDesc> descriptors_;
    History undo_;
    History redo_;
    std::uint64_t historyTarget_ = 0;
    std::int32_t nesting_ = 0;
};

// applyCodeRecord on every descriptor, with consecutive records. Throws
// std::out_of_range, changing nothing, when there are fewer records than
// descriptors or a record carries too few entry values.
void applyCodeRecords(Parameters& params, std::span<const CodeRecord> records);

}  // namespace OV::Host::Param
