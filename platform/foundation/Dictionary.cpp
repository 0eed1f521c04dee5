/*
 * Number fills all three readings (signed, unsigned, double) when it is made, and each accessor
 * picks one reading, so reads never convert. Dictionary is an ordered map from string keys to a
 * variant of number, string or bytes; the typed lookups answer null when the key is missing or
 * holds another alternative.
 */
#include "platform/foundation/Dictionary.h"

#include <cmath>
#include <cstring>

namespace Foundation {
namespace {

// Truncation toward zero with NaN and out-of-range values reading as 0.
std::int64_t doubleToInt64(double d) noexcept {
    // The negated test also rejects NaN, since every comparison with NaN is false. Examples: 3.9
    // gives 3, -3.9 gives -3, 1e19 gives 0.
    if (!(d > -9223372036854775808.0 && d < 9223372036854775808.0)) return 0;
    return static_cast<std::int64_t>(d);
}
std::uint64_t doubleToUint64(double d) noexcept {
    // Negative doubles take the signed reading and wrap: -1.5 gives -1, which reads as 2^64-1.
    if (d < 0) return static_cast<std::uint64_t>(doubleToInt64(d));
    if (!(d < 18446744073709551616.0)) return 0;
    return static_cast<std::uint64_t>(d);
}

}  // namespace

Number Number::withBool(bool v) noexcept {
    Number n;
    n.kind_ = Kind::Bool;
    n.i_ = v ? 1 : 0;
    n.u_ = static_cast<std::uint64_t>(n.i_);
    n.d_ = static_cast<double>(n.i_);
    return n;
}
Number Number::withInt(std::int64_t v) noexcept {
    Number n;
    n.kind_ = Kind::Int;
    n.i_ = v;
    n.u_ = static_cast<std::uint64_t>(v);
    n.d_ = static_cast<double>(v);
    return n;
}
Number Number::withUnsigned(std::uint64_t v) noexcept {
    Number n;
    n.kind_ = Kind::Unsigned;
    n.u_ = v;
    // Values above the signed range wrap, so 2^64-1 reads as -1 signed.
    n.i_ = static_cast<std::int64_t>(v);
    n.d_ = static_cast<double>(v);
    return n;
}
Number Number::withDouble(double v) noexcept {
    Number n;
    n.kind_ = Kind::Double;
    n.d_ = v;
    n.i_ = doubleToInt64(v);
    n.u_ = doubleToUint64(v);
    return n;
}

// A double is judged on its own value, so 0.5 is true even though its integer readings are 0.
bool Number::boolValue() const noexcept { return kind_ == Kind::Double ? d_ != 0.0 : u_ != 0; }
// Uses the low 32 bits, so withUnsigned(2^32+5) reads 5 and withInt(-1) reads -1.
std::int32_t Number::intValue() const noexcept { return static_cast<std::int32_t>(static_cast<std::uint32_t>(u_)); }
std::uint32_t Number::unsignedIntValue() const noexcept { return static_cast<std::uint32_t>(u_); }
std::int64_t Number::longLongValue() const noexcept { return i_; }
std::uint64_t Number::unsignedLongLongValue() const noexcept { return u_; }
double Number::doubleValue() const noexcept { return d_; }

bool Number::operator==(const Number& o) const noexcept {
    // Example: withInt(3) equals withDouble(3.0) but not withDouble(3.5); between integers
    // withInt(-1) equals withUnsigned(2^64-1), and withBool(true) equals withInt(1).
    if (kind_ == Kind::Double || o.kind_ == Kind::Double) return d_ == o.d_;
    return u_ == o.u_;
}

Data dataWithBytes(const void* bytes, std::size_t length) {
    Data d(length);
    // A zero length skips the copy, so bytes may then be null.
    if (length) std::memcpy(d.data(), bytes, length);
    return d;
}

void Dictionary::setObject(std::string key, Value value) {
    // An existing key has its value replaced.
    entries_.insert_or_assign(std::move(key), std::move(value));
}

const Value* Dictionary::objectForKey(std::string_view key) const {
    const auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}
const Number* Dictionary::numberForKey(std::string_view key) const {
    const Value* v = objectForKey(key);
    return v ? std::get_if<Number>(v) : nullptr;
}
const std::string* Dictionary::stringForKey(std::string_view key) const {
    const Value* v = objectForKey(key);
    return v ? std::get_if<std::string>(v) : nullptr;
}
const Data* Dictionary::dataForKey(std::string_view key) const {
    const Value* v = objectForKey(key);
    return v ? std::get_if<Data>(v) : nullptr;
}

// The map compares keys in order and then each variant, where the alternatives must match and
// numbers use Number's equality.
bool Dictionary::operator==(const Dictionary& other) const { return entries_ == other.entries_; }

}  // namespace Foundation
