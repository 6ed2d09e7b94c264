#pragma once
// The tagged value of one numbered attribute of a data type, also the answer
// of the byte buffer's attribute query.

#include "Common/common/tessel_api.h"

#include <boost/variant.hpp>

#include <array>
#include <cstdint>
#include <memory>

namespace Common {

// A fixed-size block of bytes: the value kinds of an attribute that carry no
// number of their own. No attribute of a data type holds one.
template <std::size_t Size, int Tag> struct AttributeBlock
{
    std::array<std::uint8_t, Size> bytes{};
    bool operator==(const AttributeBlock& other) const { return bytes == other.bytes; }
};

// The value of one numbered attribute of a data type, with its kind. Two
// values are equal when kind and value are; reading a kind that is not held
// throws boost::bad_get.
using AttributeValue =
    boost::variant<bool, double, std::uint32_t, std::uint64_t, TesselApi::String, AttributeBlock<8, 0>,
                   AttributeBlock<16, 0>, AttributeBlock<16, 1>, std::shared_ptr<TesselApi::Object>>;

} // namespace Common
