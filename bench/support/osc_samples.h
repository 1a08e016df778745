#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The OSC packets the benchmarks decode and the one they encode, laid out by oscpack (an
// independent peer) so that the bytes every contender reads are the same.
namespace bench {

struct OscSample {
    std::string name;                 // the input's name in the benchmark names
    std::vector<std::uint8_t> bytes;  // the whole packet
    std::string address;              // what a decoder must deliver
    std::string typeTags;
    std::vector<float> numbers;       // the 'i' and 'f' arguments in order, as floats
    std::vector<std::string> strings; // the 's' arguments in order
};

// /pos ,fff 1.0 2.0 0.5 (28 bytes).
const OscSample& Pos3f();
// /x ,is 5 "ab" (16 bytes).
const OscSample& XIs();
// A 100-byte message with eight floats and two strings.
const OscSample& Long10();
// A bundle of three 48-byte messages (172 bytes); each element is an OscSample of its own.
const std::vector<std::uint8_t>& Bundle3();
const std::vector<OscSample>& Bundle3Messages();

}  // namespace bench
