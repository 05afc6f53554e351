#pragma once

// The rule by which an input of fuzz_frames sends an endless frame, shared with the program
// that writes its seeds.

#include <cstddef>
#include <cstdint>

namespace fuzz {

// Bits 4 and 7 of the first byte ask for the endless frame.
constexpr std::uint8_t kFloodFlags = 0x90;
// Of the inputs that ask, those whose hash is a multiple of this get it.
constexpr std::uint32_t kFloodRarity = 1024;

// FNV-1a over the whole input: a mutation of an input that floods almost never floods again.
inline std::uint32_t inputHash(const std::uint8_t *data, std::size_t size)
{
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= 16777619u;
    }
    return h;
}

// The endless frame costs some 4 MiB of buffer work, tens of times an ordinary input under
// the sanitizers: it takes the two flag bits and a hash that one input in kFloodRarity has.
inline bool floods(const std::uint8_t *data, std::size_t size)
{
    return size > 0 && (data[0] & kFloodFlags) == kFloodFlags
        && inputHash(data, size) % kFloodRarity == 0;
}

} // namespace fuzz
