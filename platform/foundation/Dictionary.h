#pragma once
// Numbers, data and dictionaries (namespace Foundation): the values the
// plug-in's properties and the host's thread calls carry. Keys are strings.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Foundation {

// A boxed number that remembers whether it was made from a bool, an integer or a double.
class Number {
public:
    enum class Kind { Bool, Int, Unsigned, Double };

    static Number withBool(bool v) noexcept;
    static Number withInt(std::int64_t v) noexcept;
    static Number withUnsigned(std::uint64_t v) noexcept;
    static Number withDouble(double v) noexcept;

    Kind kind() const noexcept { return kind_; }
    bool boolValue() const noexcept;
    // Integer readings wrap as a C cast on integers would; a double is
    // truncated, NaN and out-of-range doubles read as 0.
    std::int32_t intValue() const noexcept;
    std::uint32_t unsignedIntValue() const noexcept;
    std::int64_t longLongValue() const noexcept;
    std::uint64_t unsignedLongLongValue() const noexcept;
    double doubleValue() const noexcept;

    bool operator==(const Number& other) const noexcept;

private:
    Kind kind_ = Kind::Int;
    std::int64_t i_ = 0;
    std::uint64_t u_ = 0;
    double d_ = 0.0;
};

// Raw bytes (NSData).
using Data = std::vector<std::uint8_t>;
Data dataWithBytes(const void* bytes, std::size_t length);

using Value = std::variant<Number, std::string, Data>;

class Dictionary {
public:
    Dictionary() = default;

    void setObject(std::string key, Value value);
    // Null when the key is missing or holds another kind of value.
    const Value* objectForKey(std::string_view key) const;
    const Number* numberForKey(std::string_view key) const;
    const std::string* stringForKey(std::string_view key) const;
    const Data* dataForKey(std::string_view key) const;

    std::size_t count() const noexcept { return entries_.size(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    bool operator==(const Dictionary& other) const;

private:
    std::map<std::string, Value, std::less<>> entries_;
};

}  // namespace Foundation
