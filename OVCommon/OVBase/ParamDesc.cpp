/*
 * Builds parameter descriptors for the common slider and toggle kinds and edits existing ones: the
 * preset flag, the code record, and a popup's current entry. The popup entry is stored as an index
 * into entryValues and is read or chosen by value.
 */
#include "OVCommon/OVBase/ParamDesc.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace OV::Host::Param {

namespace {
// Only type, name, code and flags are set; everything else keeps the ParamDesc defaults, such as
// tag -1 and zeroed values.
ParamDesc baseDesc(ParamType type, std::string name, std::int32_t code, std::int32_t flags) {
    ParamDesc d;
    d.type = type;
    d.name = std::move(name);
    d.code = code;
    d.flags = flags;
    return d;
}
}  // namespace

ParamDesc makeFloatParam(std::string name, std::int32_t code, double current, double def,
                         double sliderMin, double sliderMax, double paramMin, double paramMax,
                         std::int32_t flags) {
    ParamDesc d = baseDesc(ParamType::FloatSlider, std::move(name), code, flags);
    const double words[6] = {current, def, sliderMin, sliderMax, paramMin, paramMax};
    for (std::size_t i = 0; i < 6; ++i) d.values[i].setDouble(words[i]);
    return d;
}

ParamDesc makeIntParam(std::string name, std::int32_t code, std::int32_t current, std::int32_t def,
                       std::int32_t sliderMin, std::int32_t sliderMax, std::int32_t paramMin,
                       std::int32_t paramMax, std::int32_t flags) {
    ParamDesc d = baseDesc(ParamType::IntSlider, std::move(name), code, flags);
    const std::int32_t words[6] = {current, def, sliderMin, sliderMax, paramMin, paramMax};
    // setInt writes only the low 32 bits, so the high half stays 0 from the default value.
    for (std::size_t i = 0; i < 6; ++i) d.values[i].setInt(words[i]);
    return d;
}

ParamDesc makeToggleParam(std::string name, std::int32_t code, bool current, bool def, std::int32_t flags) {
    ParamDesc d = baseDesc(ParamType::Toggle, std::move(name), code, flags);
    // A toggle's slider and parameter ranges are fixed at false to true.
    const bool words[6] = {current, def, false, true, false, true};
    for (std::size_t i = 0; i < 6; ++i) d.values[i].setBool(words[i]);
    return d;
}

void setSavedInPreset(ParamDesc& desc, bool save) {
    if (save)
        desc.flags &= ~ParamFlag::NotSaved;
    else
        desc.flags |= ParamFlag::NotSaved;
}

void applyCodeRecord(ParamDesc& desc, const CodeRecord& record) {
    // The check runs before any write, so a throw leaves the descriptor as it was. With 3 entry
    // values: an empty record keeps them, 2 values throw, and 5 values copy the first 3.
    if (!record.entryValues.empty() && record.entryValues.size() < desc.entryValues.size())
        throw std::out_of_range("applyCodeRecord: " + std::to_string(record.entryValues.size()) +
                                " entry values for a parameter with " +
                                std::to_string(desc.entryValues.size()));
    desc.code = record.code;
    desc.extra = record.extra;
    if (!record.entryValues.empty())
        std::copy_n(record.entryValues.begin(), desc.entryValues.size(), desc.entryValues.begin());
}

std::int32_t popupEntryValue(const ParamDesc& desc) {
    const std::int32_t index = desc.current().asInt();
    // Index 3 with 3 entries answers 0, the same as an entry whose value is 0.
    if (index < 0 || static_cast<std::size_t>(index) >= desc.entryValues.size()) return 0;
    return desc.entryValues[static_cast<std::size_t>(index)];
}

void selectPopupEntryByValue(ParamDesc& desc, std::int32_t value) {
    // With duplicate values, the first matching entry's index is chosen.
    const auto it = std::find(desc.entryValues.begin(), desc.entryValues.end(), value);
    if (it == desc.entryValues.end()) return;
    desc.current().setInt(static_cast<std::int32_t>(it - desc.entryValues.begin()));
}

}  // namespace OV::Host::Param
