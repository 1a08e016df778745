// Writes the seed corpora of the packet fuzz targets: the wire format's worked examples and
// edge cases written out byte by byte, and packets that liblo, an independent OSC
// implementation, lays out. Run once from the source tree's root after a change to the list:
//   build-fuzz/bin/make_seeds fuzz/corpus
#include <lo/lo.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes one seed file, replacing a file of the same name. The folder must exist already, because
// fopen creates files but no directories. A false result means the file could not be opened,
// written in full or closed.
bool Write(const std::string& folder, const std::string& name, const Bytes& bytes) {
    const std::string path = folder + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "make_seeds: cannot write %s\n", path.c_str());
        return false;
    }
    // An empty vector may have a null data pointer, so fwrite is skipped for it; opening the file
    // for writing has already made the zero-length seed.
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close comes first in the condition so that it also happens after a short write. Its
    // result counts because buffered bytes may reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

// With a null destination liblo allocates the buffer itself and reports its length in size. The
// bytes are copied out and the buffer freed here, while the message stays the caller's and can
// still go into a bundle.
Bytes Serialise(lo_message m, const char* path) {
    std::size_t size = 0;
    void* data = lo_message_serialise(m, path, nullptr, &size);
    Bytes out(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    std::free(data);
    return out;
}

Bytes Serialise(lo_bundle b) {
    std::size_t size = 0;
    void* data = lo_bundle_serialise(b, nullptr, &size);
    Bytes out(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    std::free(data);
    return out;
}

// Packets laid out by liblo.
std::vector<std::pair<std::string, Bytes>> LibloPackets() {
    std::vector<std::pair<std::string, Bytes>> out;
    // Arguments are laid out in the order they are added, so the type tags read ",fis". The packet
    // takes 24 bytes: 4 for the padded address, 8 for the padded tags and 4 for each of the three
    // arguments.
    lo_message ifs = lo_message_new();
    lo_message_add_float(ifs, 1.0f);
    lo_message_add_int32(ifs, 7);
    lo_message_add_string(ifs, "hi");
    out.emplace_back("liblo_fis", Serialise(ifs, "/a"));

    lo_message vec = lo_message_new();
    lo_message_add_float(vec, 1.0f);
    lo_message_add_float(vec, 2.0f);
    lo_message_add_float(vec, 0.5f);
    out.emplace_back("liblo_pos", Serialise(vec, "/pos"));

    lo_message text = lo_message_new();
    lo_message_add_string(text, "hello");
    out.emplace_back("liblo_string", Serialise(text, "/s"));

    lo_message empty = lo_message_new();
    out.emplace_back("liblo_noargs", Serialise(empty, "/go"));

    // Types no channel decodes.
    lo_message others = lo_message_new();
    // Five bytes are no multiple of four, so the blob is written with three bytes of padding after
    // its data.
    std::uint8_t blobBytes[5] = {1, 2, 3, 4, 5};
    lo_blob blob = lo_blob_new(sizeof blobBytes, blobBytes);
    lo_message_add_blob(others, blob);
    lo_message_add_int64(others, 1234567890123LL);
    lo_message_add_double(others, 0.25);
    lo_message_add_true(others);
    lo_message_add_nil(others);
    lo_message_add_symbol(others, "sym");
    out.emplace_back("liblo_other_types", Serialise(others, "/other/types"));

    // A fixed time tag, seconds 1 and fraction 2, so that every run writes the same bytes.
    lo_timetag now = {1, 2};
    // The bundle comes to 88 bytes: a 16-byte head, then the messages of 24, 28 and 8 bytes, each
    // behind a four-byte size.
    lo_bundle three = lo_bundle_new(now);
    lo_bundle_add_message(three, "/a", ifs);
    lo_bundle_add_message(three, "/pos", vec);
    lo_bundle_add_message(three, "/go", empty);
    out.emplace_back("liblo_bundle3", Serialise(three));

    // The inner bundle is an element of the outer one and follows a plain message, so a reader has
    // to step over one element before it goes down a level.
    lo_bundle outer = lo_bundle_new(now);
    lo_bundle inner = lo_bundle_new(now);
    lo_bundle_add_message(inner, "/s", text);
    lo_bundle_add_message(outer, "/go", empty);
    lo_bundle_add_bundle(outer, inner);
    out.emplace_back("liblo_nested", Serialise(outer));

    // A bundle holds a counted reference to each message it was given and frees it with the
    // last one; only the message that went into no bundle is freed by itself.
    lo_bundle_free_recursive(outer);
    lo_bundle_free_recursive(three);
    lo_blob_free(blob);
    lo_message_free(others);
    return out;
}

// The wire format's worked examples and the edges the channels are specified at.
std::vector<std::pair<std::string, Bytes>> HandPackets() {
    std::vector<std::pair<std::string, Bytes>> out;
    out.emplace_back("x_int_string", Bytes{0x2F, 0x78, 0, 0, 0x2C, 0x69, 0x73, 0, 0, 0, 0, 5, 0x61, 0x62, 0, 0});
    out.emplace_back("pos_three_floats", Bytes{0x2F, 0x70, 0x6F, 0x73, 0, 0, 0, 0, 0x2C, 0x66, 0x66, 0x66, 0, 0, 0, 0,
                                               0x3F, 0x80, 0, 0, 0x40, 0, 0, 0, 0x3F, 0, 0, 0});
    out.emplace_back("go_no_args", Bytes{0x2F, 0x67, 0x6F, 0, 0x2C, 0, 0, 0});
    out.emplace_back("bundle_go", Bytes{0x23, 0x62, 0x75, 0x6E, 0x64, 0x6C, 0x65, 0, 0, 0, 0, 0, 0, 0, 0, 1,
                                        0, 0, 0, 8, 0x2F, 0x67, 0x6F, 0, 0x2C, 0, 0, 0});
    out.emplace_back("a_one_float", Bytes{0x2F, 0x61, 0, 0, 0x2C, 0x66, 0, 0, 0x3F, 0x80, 0, 0});
    out.emplace_back("a_one_int", Bytes{0x2F, 0x61, 0, 0, 0x2C, 0x69, 0, 0, 0, 0, 0, 5});
    out.emplace_back("a_float_extra", Bytes{0x2F, 0x61, 0, 0, 0x2C, 0x66, 0, 0, 0x3F, 0x80, 0, 0, 0, 0, 0, 0});
    out.emplace_back("tags_f_x_f", Bytes{0x2F, 0x61, 0, 0, 0x2C, 0x66, 0x78, 0x66, 0, 0, 0, 0,
                                         0x3F, 0x80, 0, 0, 0x40, 0, 0, 0});
    out.emplace_back("tags_no_comma", Bytes{0x2F, 0x61, 0, 0, 0x66, 0x66, 0, 0, 0x3F, 0x80, 0, 0, 0x40, 0, 0, 0});
    out.emplace_back("int_2p24_plus1", Bytes{0x2F, 0x61, 0, 0, 0x2C, 0x69, 0, 0, 1, 0, 0, 1});
    out.emplace_back("four_floats", Bytes{0x2F, 0x61, 0, 0, 0x2C, 0x66, 0x66, 0x66, 0x66, 0, 0, 0,
                                          0x3F, 0x80, 0, 0, 0x3F, 0x80, 0, 0, 0x3F, 0x80, 0, 0, 0x3F, 0x80, 0, 0});
    out.emplace_back("six_bytes", Bytes{0x2F, 0x61, 0, 0, 0x2C, 0});
    out.emplace_back("five_bytes", Bytes{0x2F, 0x61, 0, 0, 0x2C});
    // A string argument that runs to the end without its zero byte.
    Bytes open{0x2F, 0x61, 0, 0, 0x2C, 0x73, 0, 0};
    // 1518 is the area size in the Harkport and Portcatch targets, so this is the longest datagram
    // they do not expect to be refused as oversized. The filler puts no zero after the eight-byte
    // head.
    open.resize(1518, 'z');
    out.emplace_back("string_unterminated_1518", open);
    // An address pattern of 130 characters.
    Bytes longAddress(1, '/');
    // One slash and 129 letters make the 130 characters; the next resize adds two zeros, which end
    // the text and fill it up to a multiple of four. fuzz_harkport checks that the address text it
    // reads stays below 128 characters, and this address is longer.
    longAddress.resize(130, 'a');
    longAddress.resize(132, 0);
    for (std::uint8_t b : {0x2C, 0x66, 0, 0, 0x3F, 0x80, 0, 0}) longAddress.push_back(b);
    out.emplace_back("address_130", longAddress);
    // A bundle element that claims more bytes than follow, and one larger than an element may be.
    out.emplace_back("bundle_lying_size", Bytes{0x23, 0x62, 0x75, 0x6E, 0x64, 0x6C, 0x65, 0, 0, 0, 0, 0, 0, 0, 0, 1,
                                                0, 0, 0x10, 0, 0x2F, 0x67, 0x6F, 0, 0x2C, 0, 0, 0});
    Bytes big{0x23, 0x62, 0x75, 0x6E, 0x64, 0x6C, 0x65, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0x03, 0x84};
    for (std::uint8_t b : {0x2F, 0x67, 0x6F, 0, 0x2C, 0, 0, 0}) big.push_back(b);
    // The size counts from the start of the packet: 20 bytes of head and size field, then 900 of
    // element. The eight message bytes are part of the 900, so 892 zeros follow and the element is
    // as long as it claims.
    big.resize(20 + 900, 0);
    out.emplace_back("bundle_element_900", big);
    // Bundles nested ten deep around one message.
    Bytes nested{0x2F, 0x67, 0x6F, 0, 0x2C, 0, 0, 0};
    // Each turn puts a 16-byte head and a four-byte size in front of what is there, so the packet
    // grows by 20 bytes: 8, 28, 48 and so on up to 208 after ten turns.
    for (int i = 0; i < 10; ++i) {
        Bytes outer{0x23, 0x62, 0x75, 0x6E, 0x64, 0x6C, 0x65, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        const std::uint32_t n = static_cast<std::uint32_t>(nested.size());
        // OSC sizes go out high byte first. For n = 28 the shifts by 24, 16 and 8 give 0 and the
        // last one gives 28.
        for (int s = 24; s >= 0; s -= 8) outer.push_back(static_cast<std::uint8_t>(n >> s));
        outer.insert(outer.end(), nested.begin(), nested.end());
        nested = outer;
    }
    out.emplace_back("bundle_nested_10", nested);
    return out;
}

// Raw datagrams for Portcatch's non-OSC modes.
std::vector<std::pair<std::string, Bytes>> RawDatagrams() {
    std::vector<std::pair<std::string, Bytes>> out;
    // Four bytes is the one size for which fuzz_portcatch expects decode mode 1 to report
    // something other than 0. The raw modes take floats in memory order, low byte first, unlike
    // the OSC packets.
    out.emplace_back("value_1", Bytes{0x00, 0x00, 0x80, 0x3F});
    out.emplace_back("vector_123", Bytes{0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40});
    Bytes matrix;
    // Sixteen floats of four bytes make the 64 bytes that decode mode 3 expects. They are copied
    // as they lie in memory, so the seed has the byte order of the machine that runs this.
    for (int i = 0; i < 16; ++i) {
        float f = static_cast<float>(i);
        std::uint8_t b[4];
        std::memcpy(b, &f, 4);
        matrix.insert(matrix.end(), b, b + 4);
    }
    out.emplace_back("matrix_0_15", matrix);
    out.emplace_back("text_hello", Bytes{'h', 'e', 'l', 'l', 'o'});
    // The zero in the middle separates the modes: fuzz_portcatch expects its text modes to show
    // two characters and its buffer mode to hold all five bytes.
    out.emplace_back("text_ab_zero_cd", Bytes{0x61, 0x62, 0x00, 0x63, 0x64});
    out.emplace_back("hex_410aff", Bytes{0x41, 0x0A, 0xFF});
    out.emplace_back("empty", Bytes{});
    out.emplace_back("one_byte", Bytes{0x2F});
    // With no zero in 1518 bytes the text length is not below the area size, so fuzz_portcatch
    // expects the text modes to show an empty text.
    out.emplace_back("text_1518", Bytes(1518, 'q'));
    return out;
}

}  // namespace

// Returns 2 for a wrong command line, 1 when at least one seed could not be written and 0
// otherwise. The target folders under the corpus folder must exist beforehand.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds CORPUS_FOLDER\n");
        return 2;
    }
    const std::string root = argv[1];
    bool ok = true;
    const auto osc = HandPackets();
    const auto liblo = LibloPackets();
    const auto raw = RawDatagrams();
    for (const char* target : {"fuzz_argsifter", "fuzz_bundlesieve", "fuzz_harkport", "fuzz_portcatch"}) {
        const std::string folder = root + "/" + target;
        // Write stands to the left of && so that it runs even after an earlier failure; the other
        // way round, the first failure would skip all later seeds.
        for (const auto& [name, bytes] : osc) ok = Write(folder, name, bytes) && ok;
        for (const auto& [name, bytes] : liblo) ok = Write(folder, name, bytes) && ok;
        if (std::strcmp(target, "fuzz_portcatch") == 0 || std::strcmp(target, "fuzz_harkport") == 0)
            for (const auto& [name, bytes] : raw) ok = Write(folder, name, bytes) && ok;
    }
    return ok ? 0 : 1;
}
