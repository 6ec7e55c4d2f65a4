// kxpic as users run it, and the seven pictures the build puts in run/.
#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/planar.h"

namespace fs = std::filesystem;

// POSIX leaves this declaration to the program. Tool hands it to posix_spawn, so kxpic runs in the
// test's own environment.
extern char** environ;

namespace {

// What one run of kxpic gave. The code stays -1 if the program could not be started or was ended
// by a signal, so it matches none of the codes 0, 1 and 2 the tests ask for.
struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened reads as an empty string, so the tests look at the exit code as
// well as at the contents.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Going from char to uint8_t keeps the bit pattern, so 0xC0 comes through even where char is
// signed.
std::vector<std::uint8_t> Bytes(const fs::path& p) {
    const std::string s = Slurp(p);
    return {s.begin(), s.end()};
}

// Replaces a file that is there. The stream closes on return, so the bytes are in place before
// kxpic is started on them.
void WriteFile(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Gives each test a work directory of its own, with kxpic's output kept in a subdirectory that
// Files leaves out. Tests can therefore compare the listing before and after a run.
class KxpicTool : public ::testing::Test {
   protected:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "kxpic-test-XXXXXX").string();
        // mkdtemp writes the final name over the X's, so templ is changed in place and becomes
        // dir_ only afterwards.
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir_ = templ;
        logs_ = dir_ / ".logs";
        fs::create_directory(logs_);
    }
    // gtest calls this after a failed assertion too, so a failing test also clears its directory.
    void TearDown() override { fs::remove_all(dir_); }

    // Runs kxpic with `args`, its output and errors caught in files.
    Outcome Tool(const std::vector<std::string>& args) {
        std::vector<std::string> all{KXPIC_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        argv.reserve(all.size() + 1);
        // These pointers lead into the strings of `all`, which must stay as it is until the
        // program has been spawned.
        for (auto& a : all) argv.push_back(a.data());
        // posix_spawn finds the end of the arguments by this null pointer; the reserve above
        // counts it.
        argv.push_back(nullptr);
        const std::string outPath = (logs_ / "out").string();
        const std::string errPath = (logs_ / "err").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Files rather than pipes: the output is read only after the program has ended, and a full
        // pipe would leave it waiting for a reader. O_TRUNC clears what an earlier run in the same
        // test wrote.
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        Outcome r;
        const int rc = posix_spawn(&pid, KXPIC_PATH, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawn returns its error instead of setting errno. The outcome goes back with code
        // -1 and no text.
        if (rc != 0) return r;
        int status = 0;
        // The files are complete only once the program has ended, so this comes before reading
        // them.
        waitpid(pid, &status, 0);
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = Slurp(outPath);
        r.err = Slurp(errPath);
        return r;
    }

    // Files in the work directory, logs aside: shows what a run left behind.
    std::set<std::string> Files() const {
        // Names alone, not contents. A set compares equal whatever order the directory lists them
        // in.
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path() != logs_) names.insert(e.path().filename().string());
        return names;
    }

    fs::path P(const std::string& name) const { return dir_ / name; }

    fs::path dir_;
    fs::path logs_;
};

// PNG fixtures written with libpng's simplified API, independent of kxpic's
// own PNG code.
void WriteRgbPng(const fs::path& p, int w, int h, const std::vector<std::uint32_t>& rgb) {
    std::vector<std::uint8_t> buf;
    // Splits 0xRRGGBB into three bytes, red first: 0xFF0155 becomes FF 01 55.
    for (auto c : rgb) buf.insert(buf.end(), {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c)});
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGB;
    // A row stride of 0 tells libpng that rows follow each other without padding. A failure here
    // ends the helper, not the calling test.
    ASSERT_NE(png_image_write_to_file(&image, p.c_str(), 0, buf.data(), 0, nullptr), 0);
}

// Indexed, with the 16 colours in reverse order: indices must be looked up
// by colour, not taken as they are.
void WriteReversedIndexedPng(const fs::path& p, int w, int h, const std::vector<std::uint8_t>& colours) {
    // Entry i of this map holds colour 15 - i.
    std::vector<std::uint8_t> map;
    for (int i = 15; i >= 0; --i)
        map.insert(map.end(), {std::uint8_t(kx::kPalette[i] >> 16), std::uint8_t(kx::kPalette[i] >> 8),
                               std::uint8_t(kx::kPalette[i])});
    std::vector<std::uint8_t> idx;
    idx.reserve(colours.size());
    // Matches the reversed map: colour 4 is stored as index 11, and entry 11 holds colour 4. An
    // encoder that took the index for the colour would write 11.
    for (auto c : colours) idx.push_back(static_cast<std::uint8_t>(15 - c));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 16;
    ASSERT_NE(png_image_write_to_file(&image, p.c_str(), 0, idx.data(), 0, map.data()), 0);
}

// A PNG as read back. On a failed read the size or the list of indices stays empty, which the
// callers' checks of width or length catch.
struct IndexedPng {
    png_uint_32 width = 0, height = 0, entries = 0;
    bool indexed = false;
    std::vector<std::uint8_t> map;      // RGB triples
    std::vector<std::uint8_t> indices;  // one per pixel
};

IndexedPng ReadIndexedPng(const fs::path& p) {
    IndexedPng r;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, p.c_str()) == 0) return r;
    r.width = image.width;
    r.height = image.height;
    // Taken before format is set below: from then on image.format says what is asked of libpng,
    // not what the file holds.
    r.indexed = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
    r.entries = image.colormap_entries;
    image.format = PNG_FORMAT_RGB_COLORMAP;
    // Both size macros work from image.format, so the buffers can be sized only after the format
    // is set.
    r.map.assign(PNG_IMAGE_COLORMAP_SIZE(image), 0);
    r.indices.assign(PNG_IMAGE_SIZE(image), 0);
    if (png_image_finish_read(&image, nullptr, r.indices.data(), 0, r.map.data()) == 0) r.indices.clear();
    return r;
}

// Puts the triple back together as 0xRRGGBB, the form of kPalette; index 2 reads bytes 6, 7 and 8.
// The index must lie within the map, as nothing is checked here.
std::uint32_t MapColour(const IndexedPng& png, std::uint8_t index) {
    return (std::uint32_t(png.map[index * std::size_t{3}]) << 16) |
           (std::uint32_t(png.map[index * std::size_t{3} + 1]) << 8) | png.map[index * std::size_t{3} + 2];
}

// 10 x 2: row 0 colours 0..9, row 1 colours 15 down to 6.
std::vector<std::uint8_t> FixtureColours() {
    std::vector<std::uint8_t> c;
    c.reserve(20);
    for (int x = 0; x < 10; ++x) c.push_back(static_cast<std::uint8_t>(x));
    for (int x = 0; x < 10; ++x) c.push_back(static_cast<std::uint8_t>(15 - x));
    return c;
}

// Worked out by hand: per row, the strips of colour bits 3, 2, 1, 0, two
// bytes each, leftmost pixel in the top bit.
const std::vector<std::uint8_t> kFixtureBlock = {
    0x09, 0x00, 0x01, 0x00,                          // W-1 = 9, H-1 = 1
    0x00, 0xC0, 0x0F, 0x00, 0x33, 0x00, 0x55, 0x40,  // 0 1 2 3 4 5 6 7 8 9
    0xFF, 0x00, 0xF0, 0xC0, 0xCC, 0xC0, 0xAA, 0x80,  // 15 14 13 12 11 10 9 8 7 6
};

TEST_F(KxpicTool, EncodesTheFixtureToHandComputedPlanarBytes) {
    const auto colours = FixtureColours();
    std::vector<std::uint32_t> rgb;
    rgb.reserve(colours.size());
    for (auto c : colours) rgb.push_back(kx::kPalette[c]);
    WriteRgbPng(P("rgb.png"), 10, 2, rgb);
    WriteReversedIndexedPng(P("indexed.png"), 10, 2, colours);
    for (const char* in : {"rgb.png", "indexed.png"}) {
        SCOPED_TRACE(in);
        const Outcome r = Tool({"encode", P(in).string(), P("out.krx").string()});
        ASSERT_EQ(r.code, 0) << r.err;
        // In row 0 only colours 8 and 9 have bit 3, so its strip is 00 C0: pixels 8 and 9 are the
        // top bits of the second byte. Bit 0 is set in the odd colours, which gives 55 40. Ten
        // pixels take two bytes a strip, so two rows of four strips and the header make 20 bytes.
        EXPECT_EQ(Bytes(P("out.krx")), kFixtureBlock);
    }
}

TEST_F(KxpicTool, RoundTripsEveryColourAtAnOddWidth) {
    // 13 x 5: a partial last byte in every strip and a lone last nibble in
    // every PNG row.
    const int w = 13, h = 5;
    std::vector<std::uint32_t> rgb;
    std::vector<std::uint8_t> want;
    for (int i = 0; i < w * h; ++i) {
        // Steps of 7 modulo 16 do not repeat within a row of 13. Row 0 lacks colours 2, 9 and 11,
        // and row 1, shifted by one, brings them.
        const auto c = static_cast<std::uint8_t>((i * 7 + i / w) % 16);
        want.push_back(c);
        rgb.push_back(kx::kPalette[c]);
    }
    WriteRgbPng(P("in.png"), w, h, rgb);
    ASSERT_EQ(Tool({"encode", P("in.png").string(), P("a.krx").string()}).code, 0);
    const Outcome dec = Tool({"decode", P("a.krx").string(), P("b.png").string()});
    ASSERT_EQ(dec.code, 0) << dec.err;

    const IndexedPng png = ReadIndexedPng(P("b.png"));
    ASSERT_TRUE(png.indexed);
    ASSERT_EQ(png.entries, 16u);
    ASSERT_EQ(png.width, png_uint_32(w));
    ASSERT_EQ(png.height, png_uint_32(h));
    // The decoder must write the palette in its own order, so that an index in the PNG is the
    // colour number.
    for (std::uint8_t i = 0; i < 16; ++i) EXPECT_EQ(MapColour(png, i), kx::kPalette[i]) << int(i);
    ASSERT_EQ(png.indices.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(MapColour(png, png.indices[i]), kx::kPalette[want[i]]);

    // Closes the circle: encoding the decoded PNG must give the first block again, unused bits at
    // the end of the strips included.
    ASSERT_EQ(Tool({"encode", P("b.png").string(), P("c.krx").string()}).code, 0);
    EXPECT_EQ(Bytes(P("c.krx")), Bytes(P("a.krx")));
}

TEST_F(KxpicTool, ShippedPicturesRoundTripByteForByte) {
    for (const char* name : {"select.krx", "Korax.krx", "Arrow.krx"}) {
        SCOPED_TRACE(name);
        const fs::path src = fs::path(KX_RUN_DIR) / name;
        ASSERT_EQ(Tool({"decode", src.string(), P("p.png").string()}).code, 0);
        ASSERT_EQ(Tool({"encode", P("p.png").string(), P("p.krx").string()}).code, 0);
        // Equality covers the length and the padding bits too, not just the visible pixels.
        EXPECT_EQ(Bytes(P("p.krx")), Bytes(src));
    }
}

TEST_F(KxpicTool, FailuresSayWhyAndLeaveNoOutput) {
    std::vector<std::uint32_t> rgb(30, kx::kPalette[1]);
    // Pixel x 4, y 1 in a picture 10 wide: the message must give the place in that form, not as
    // index 14.
    rgb[1 * 10 + 4] = 0xFF0155;
    WriteRgbPng(P("offpalette.png"), 10, 3, rgb);
    // 640 pixels take 80 bytes a strip: 80 * 4 * 205 + 4 header bytes = 65,604.
    WriteRgbPng(P("toolarge.png"), 640, 205,
                std::vector<std::uint32_t>(std::size_t{640} * 205, 0));  // 65,604 bytes
    // The header stores width - 1 in two bytes, and 65,536 does not fit. The block itself would be
    // 8,193 * 4 + 4 = 32,776 bytes, under the size limit, so the header is what refuses it.
    WriteRgbPng(P("toowide.png"), 65537, 1, std::vector<std::uint32_t>(65537, 0));
    auto shortBlock = kFixtureBlock;
    // 12 of the 20 bytes the header calls for, hence the "8 bytes missing" below.
    shortBlock.resize(12);
    WriteFile(P("short.krx"), shortBlock);
    WriteFile(P("huge.krx"), std::vector<std::uint8_t>(65536, 0));
    WriteFile(P("tiny.krx"), {0x01, 0x00, 0x00});
    WriteFile(P("notpng.png"), {'h', 'e', 'l', 'l', 'o'});
    // Taken once the inputs exist, so a difference later can only come from a run.
    const auto before = Files();

    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // The last case is wrong twice, with a colour off the palette and a directory that does not
    // exist; the message must be about the picture.
    const std::vector<Case> cases = {
        {{"encode", "offpalette.png", "o.krx"}, "pixel (4, 1) has colour #FF0155"},
        {{"encode", "toolarge.png", "o.krx"}, "65604 bytes, over the 65,535"},
        {{"encode", "toowide.png", "o.krx"}, "too large for the picture header"},
        {{"encode", "notpng.png", "o.krx"}, "not a PNG file"},
        {{"encode", "missing.png", "o.krx"}, "missing.png: cannot open"},
        {{"decode", "short.krx", "o.png"}, "8 bytes missing"},
        {{"decode", "huge.krx", "o.png"}, "65536 bytes, over the 65,535"},
        {{"decode", "tiny.krx", "o.png"}, "too short for the 4-byte header"},
        {{"encode", "offpalette.png", "no-such-dir/o.krx"}, "pixel (4, 1)"},
    };
    for (const auto& c : cases) {
        // The verb stays as it is; the two file names become paths in the work directory.
        std::vector<std::string> args = {c.args[0], P(c.args[1]).string(), P(c.args[2]).string()};
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const Outcome r = Tool(args);
        // 1 stands for work that failed; a wrong command line gives 2, as
        // CommandLineFollowsUnixConventions checks.
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
        EXPECT_EQ(Files(), before) << "a failed run left a file behind";
    }
}

TEST_F(KxpicTool, FailedEncodeKeepsAnExistingOutputUntouched) {
    // No palette colour, so the encode must fail while a good file already stands under the
    // output's name.
    std::vector<std::uint32_t> rgb(4, 0x123456);
    WriteRgbPng(P("bad.png"), 2, 2, rgb);
    WriteFile(P("keep.krx"), kFixtureBlock);
    EXPECT_EQ(Tool({"encode", P("bad.png").string(), P("keep.krx").string()}).code, 1);
    EXPECT_EQ(Bytes(P("keep.krx")), kFixtureBlock);
}

TEST_F(KxpicTool, CommandLineFollowsUnixConventions) {
    // Help that was asked for goes to standard output with code 0; the same usage text after a
    // mistake goes to the error output with code 2.
    const Outcome help = Tool({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("usage: kxpic encode"), std::string::npos);
    EXPECT_TRUE(help.err.empty());
    for (const auto& args :
         std::vector<std::vector<std::string>>{{}, {"frobnicate"}, {"encode", "only-one"}, {"info"}}) {
        const Outcome r = Tool(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("usage:"), std::string::npos);
        EXPECT_TRUE(r.out.empty());
    }
}

TEST_F(KxpicTool, InfoReportsSizesAndWhetherAMenuPictureFits) {
    WriteFile(P("plain.krx"), kFixtureBlock);
    auto shortBlock = kFixtureBlock;
    // Header and size stay readable, but 5 of the 20 bytes are gone.
    shortBlock.resize(15);
    WriteFile(P("short.krx"), shortBlock);
    // 241 pixels wide: one too many for an item at x 400.
    WriteFile(P("APPLY.KRX"), kx::EncodePlanar(std::vector<std::uint8_t>(std::size_t{241} * 2, 3), 241, 2));

    const Outcome ok = Tool({"info", P("plain.krx").string()});
    EXPECT_EQ(ok.code, 0);
    EXPECT_NE(ok.out.find("plain.krx: 10 x 2, 20 bytes needed, 20 present"), std::string::npos) << ok.out;

    // Two bad files in one run: the first must not keep the second from being reported.
    const Outcome bad = Tool({"info", P("short.krx").string(), P("APPLY.KRX").string()});
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.out.find("short.krx: 10 x 2, 20 bytes needed, 15 present (5 missing)"), std::string::npos)
        << bad.out;
    // The screen ends at 640, and 400 + 240 reaches it exactly; a width of 241 would need one
    // column more.
    EXPECT_NE(bad.out.find("APPLY.KRX: drawn at (400, 90), at most 240 x 70: does not fit (wider than 240)"),
              std::string::npos)
        << bad.out;
}

// --- The shipped pictures -------------------------------------------------

kx::ImageHeader HeaderOf(const std::string& name, std::vector<std::uint8_t>* pixels = nullptr) {
    // Reads a shipped picture and checks it on the way. The checks are EXPECTs because an ASSERT
    // cannot be used in a function that returns a value.
    const auto bytes = Bytes(fs::path(KX_RUN_DIR) / name);
    kx::ImageHeader h;
    auto decoded = kx::DecodePlanar(bytes.data(), bytes.size(), &h);
    EXPECT_TRUE(decoded.has_value()) << name << " is short or missing";
    // Equal, not at least: bytes after the last strip would count as an error.
    EXPECT_EQ(bytes.size(), h.BytesNeeded()) << name;
    EXPECT_LE(bytes.size(), 65535u) << name;
    // On a failed decode the caller's vector is left as it was.
    if (pixels != nullptr && decoded) *pixels = std::move(*decoded);
    return h;
}

TEST(ShippedPictures, FitWhereTheMenuDrawsThem) {
    // Where a picture is drawn and the most room it may take there.
    struct Place {
        const char* name;
        int x, maxW, maxH;
    };
    for (const Place& p :
         {Place{"QUIT.krx", 400, 240, 70}, Place{"INFO.KRX", 400, 240, 70}, Place{"APPLY.KRX", 400, 240, 70},
          Place{"Korax.krx", 417, 223, 90}, Place{"select.krx", 0, 300, 350},
          Place{"Arrow.krx", 300, 100, 60}, Place{"black.krx", 300, 100, 140}}) {
        SCOPED_TRACE(p.name);
        const auto h = HeaderOf(p.name);
        EXPECT_LE(h.width, p.maxW);
        EXPECT_LE(h.height, p.maxH);
        // x + width - 1 is the last column drawn. For Korax.krx at 417 a width of 223 ends on
        // column 639, so its width limit and this check agree.
        EXPECT_LE(p.x + h.width - 1, 639) << "past the right edge: the service would not draw it";
    }
    std::vector<std::uint8_t> blank;
    const auto eraser = HeaderOf("black.krx", &blank);
    const auto arrow = HeaderOf("Arrow.krx");
    // Both are drawn from x 300, so comparing widths is enough to know the arrow's columns are
    // covered.
    EXPECT_GE(eraser.width, arrow.width);
    EXPECT_GE(eraser.height, arrow.height + 10) << "the eraser at row 140 must cover the arrow at 150";
    EXPECT_TRUE(std::all_of(blank.begin(), blank.end(), [](std::uint8_t c) { return c == 0; }));
}

TEST(ShippedPictures, ArrowPointsAtTheMiddleOfEachItem) {
    std::vector<std::uint8_t> arrow;
    const auto ah = HeaderOf("Arrow.krx", &arrow);
    // The tip: the rows lit in the arrow's rightmost lit column.
    int tipX = -1, tipTop = -1, tipBottom = -1;
    // Goes from the right and stops after the first column with a lit pixel. The inner loop still
    // runs that column to its end, so tipBottom is its lowest lit row.
    for (int x = ah.width - 1; x >= 0 && tipX < 0; --x)
        for (int y = 0; y < ah.height; ++y)
            if (arrow[static_cast<std::size_t>(y) * ah.width + x] != 0) {
                tipX = x;
                if (tipTop < 0) tipTop = y;
                tipBottom = y;
            }
    // Also fails for a blank arrow, where tipX is still -1.
    ASSERT_GE(tipX, ah.width / 2) << "the arrow should point right";
    // Halves matter: a tip on rows 10 to 13 has its middle at 11.5.
    const double tip = (tipTop + tipBottom) / 2.0;

    // The screen rows at which the item's picture and its arrow are drawn.
    struct Item {
        const char* name;
        int itemY, arrowY;
    };
    for (const Item& it :
         {Item{"APPLY.KRX", 90, 80}, Item{"INFO.KRX", 160, 150}, Item{"QUIT.krx", 230, 210}}) {
        SCOPED_TRACE(it.name);
        std::vector<std::uint8_t> px;
        const auto h = HeaderOf(it.name, &px);
        // The first and last rows with something lit. Blank rows around the lettering would shift
        // the middle if the picture's full height were used.
        int top = -1, bottom = -1;
        for (int y = 0; y < h.height; ++y)
            for (int x = 0; x < h.width; ++x)
                if (px[static_cast<std::size_t>(y) * h.width + x] != 0) {
                    if (top < 0) top = y;
                    bottom = y;
                }
        ASSERT_GE(top, 0) << "blank item";
        const double middle = it.itemY + (top + bottom) / 2.0;
        // Both sides are screen rows: the picture's place plus the middle within the picture. Two
        // rows of difference are allowed.
        EXPECT_NEAR(it.arrowY + tip, middle, 2.0);
    }
}

// Each state drawn as the menu draws it, reached from the first item the way
// a user gets there: the arrow column must hold exactly one arrow, so every
// eraser covered the arrow it had to.
TEST_F(KxpicTool, EachMenuStateShowsOnlyItsOwnArrow) {
    std::vector<std::uint8_t> arrow;
    const auto ah = HeaderOf("Arrow.krx", &arrow);
    struct State {
        const char* name;
        int arrowY;
    };
    for (const State& s : {State{"apply", 80}, State{"info", 150}, State{"quit", 210}}) {
        SCOPED_TRACE(s.name);
        const Outcome r = Tool({"menu", KX_RUN_DIR, s.name, P("menu.png").string()});
        ASSERT_EQ(r.code, 0) << r.err;
        const IndexedPng png = ReadIndexedPng(P("menu.png"));
        ASSERT_EQ(png.width, 640u);
        ASSERT_EQ(png.height, 350u);
        // Wrong pixels are counted and reported once; a check per pixel could print 35,000
        // failures for one state.
        int wrong = 0;
        for (int y = 0; y < 350; ++y)
            for (int x = 300; x < 400; ++x) {
                // The pixel's position within the arrow's picture; ay is negative above the arrow.
                const int ax = x - 300, ay = y - s.arrowY;
                const bool inArrow = ax < ah.width && ay >= 0 && ay < ah.height;
                // Outside the arrow's rectangle the column must be colour 0, so the remains of an
                // arrow at another item count as wrong.
                const std::uint8_t want = inArrow ? arrow[static_cast<std::size_t>(ay) * ah.width + ax] : 0;
                wrong +=
                    MapColour(png, png.indices[static_cast<std::size_t>(y) * 640 + x]) != kx::kPalette[want];
            }
        EXPECT_EQ(wrong, 0);
    }
}

// A logo of two letters above a rule, as Korax.krx is laid out: the first
// letter yellow with a cyan shadow column, the second light red, the rule
// light blue, each apart from the next by blank pixels.
std::vector<std::uint8_t> TwoLetterLogo() {
    // The first letter fills columns 2 to 7 and rows 1 to 24, the second columns 10 to 15. The
    // rule on row 27 crosses the full width, so the blank columns 8 and 9 part the letters only in
    // the rows above it.
    const int w = 30, h = 30;
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h, 0);
    const auto set = [&](int x, int y, std::uint8_t c) { px[static_cast<std::size_t>(y) * w + x] = c; };
    for (int y = 1; y <= 24; ++y) {
        for (int x = 2; x <= 6; ++x) set(x, y, 14);
        set(7, y, 3);
        for (int x = 10; x <= 15; ++x) set(x, y, 12);
    }
    for (int x = 0; x < w; ++x) set(x, 27, 9);
    return kx::EncodePlanar(px, w, h);
}

TEST_F(KxpicTool, IconIsTheLogosFirstLetterFramedInTheMenusColours) {
    WriteFile(P("logo.krx"), TwoLetterLogo());
    // 64 fits the letter's 24 rows twice over; 16 has room for 10 of them,
    // so the letter is averaged down.
    for (const int size : {64, 16}) {
        SCOPED_TRACE(size);
        const Outcome r =
            Tool({"icon", P("logo.krx").string(), std::to_string(size), P("icon.png").string()});
        ASSERT_EQ(r.code, 0) << r.err;
        const IndexedPng png = ReadIndexedPng(P("icon.png"));
        ASSERT_TRUE(png.indexed);
        ASSERT_EQ(png.width, png_uint_32(size));
        ASSERT_EQ(png.height, png_uint_32(size));
        // The set of colours in use, whatever their number of pixels, for the exact comparison at
        // the end.
        std::set<std::uint32_t> colours;
        for (const auto i : png.indices) colours.insert(MapColour(png, i));
        const auto at = [&](int x, int y) {
            return MapColour(png, png.indices[static_cast<std::size_t>(y) * size + x]);
        };
        // Light cyan outside, blue within, the screen's black behind the letter.
        EXPECT_EQ(at(0, 0), kx::kPalette[11]);
        EXPECT_EQ(at(size - 1, size / 2), kx::kPalette[11]);
        // Border and blue are one pixel wide at this corner for both sizes; the frame does not
        // grow with the icon.
        EXPECT_EQ(at(1, 1), kx::kPalette[1]);
        EXPECT_EQ(at(2, 2), kx::kPalette[0]);
        // Just left of the centre lies the letter's yellow body; its cyan shadow is on the right.
        EXPECT_EQ(at(size / 2 - 1, size / 2), kx::kPalette[14]);
        // The exact set shows what was left out: no 12 from the second letter, no 9 from the rule.
        // Averaging down to 16 must also end on palette colours, not on blends.
        EXPECT_EQ(colours, (std::set<std::uint32_t>{kx::kPalette[0], kx::kPalette[1], kx::kPalette[3],
                                                    kx::kPalette[11], kx::kPalette[14]}));
    }
}

TEST_F(KxpicTool, IconRefusesWhatItCannotDraw) {
    WriteFile(P("logo.krx"), TwoLetterLogo());
    // A valid picture with nothing but colour 0, so it is the search for a letter that fails, not
    // the reading.
    WriteFile(P("blank.krx"), kx::EncodePlanar(std::vector<std::uint8_t>(64, 0), 8, 8));
    const auto before = Files();
    // 15 and 1025 lie one outside either end of the range, and "48px" begins with a good number
    // but does not end there.
    const struct {
        const char* logo;
        const char* size;
        const char* says;
    } cases[] = {
        {"logo.krx", "15", "icon size '15': a whole number of pixels from 16 to 1024"},
        {"logo.krx", "1025", "icon size '1025'"},
        {"logo.krx", "48px", "icon size '48px'"},
        {"logo.krx", "", "icon size ''"},
        {"blank.krx", "32", "blank.krx: nothing is drawn in it"},
        {"missing.krx", "32", "missing.krx: cannot read it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.logo) + " " + c.size);
        const Outcome r = Tool({"icon", P(c.logo).string(), c.size, P("icon.png").string()});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // No icon.png was there before, so even an empty one left by a refused run would show.
        EXPECT_EQ(Files(), before);
    }
}

TEST_F(KxpicTool, InfoPassesEveryShippedPicture) {
    std::vector<std::string> args{"info"};
    for (const char* n :
         {"QUIT.krx", "INFO.KRX", "APPLY.KRX", "Korax.krx", "select.krx", "black.krx", "Arrow.krx"})
        args.push_back((fs::path(KX_RUN_DIR) / n).string());
    const Outcome r = Tool(args);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    std::size_t fits = 0;
    // The colon and the line end keep "does not fit (...)" from being counted. The search resumes
    // one character after each find.
    for (std::size_t at = r.out.find(": fits\n"); at != std::string::npos;
         at = r.out.find(": fits\n", at + 1))
        ++fits;
    // One for each of the seven names, so a picture the tool lists without judging its place fails
    // here even when the exit code is 0.
    EXPECT_EQ(fits, 7u) << r.out;
}

}  // namespace
