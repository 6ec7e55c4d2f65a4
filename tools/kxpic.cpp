// kxpic: makes, opens and inspects the menu's picture files.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/planar.h"
#include "tools/icon.h"
#include "tools/png_io.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxFileBytes = 65535;  // the loader's 16-bit size
constexpr int kMaxSide = 65536;               // W-1 and H-1 are 16-bit words
constexpr int kScreenW = 640;
constexpr int kScreenH = 350;

const char* const kUsage =
    "usage: kxpic encode IN.png OUT.krx\n"
    "       kxpic decode IN.krx OUT.png\n"
    "       kxpic info FILE...\n"
    "       kxpic menu DIR apply|info|quit OUT.png\n"
    "       kxpic icon LOGO.krx SIZE OUT.png\n"
    "       kxpic --help | --version\n";

// Opens with an empty line because --help prints it straight after kUsage.
const char* const kHelp =
    "\n"
    "encode  converts a PNG whose every pixel is one of the 16 screen colours\n"
    "        (indexed, grey or RGB, opaque) into a picture file.\n"
    "decode  converts a picture file into a 4-bit indexed PNG with the 16 colours.\n"
    "info    prints each file's width, height, the bytes its image needs and the\n"
    "        bytes it has; for the menu's seven pictures also whether it fits\n"
    "        where the menu draws it. Exits 1 when a file is unreadable, short,\n"
    "        over 65,535 bytes, or a menu picture does not fit.\n"
    "menu    draws the menu from the seven pictures in DIR as it looks with the\n"
    "        arrow at that item (reached from the first item, as a user would).\n"
    "icon    draws the program's SIZE x SIZE icon (16 to 1024) from the logo's\n"
    "        first letter, in the 16 screen colours.\n"
    "\n"
    "Output files are written under a temporary name and renamed, so a failure\n"
    "leaves none behind.\n";

// What Fail throws and main catches. It is not a std::exception, so main has a handler of its own
// for it, which puts "kxpic: " in front and returns 1.
struct Failure {
    std::string message;
};

[[noreturn]] void Fail(const std::string& message) {
    throw Failure{message};
}

// The width is set after '#' has gone out because it holds only for the next item written; set
// earlier, it would pad the '#' instead. 0xAA comes out as #0000AA.
std::string Hex6(std::uint32_t rgb) {
    std::ostringstream s;
    s << '#' << std::uppercase << std::hex;
    s.width(6);
    s.fill('0');
    s << rgb;
    return s.str();
}

// Reads a whole file that may be a picture file. Refuses anything the
// program's loader would refuse for its size, without reading it all.
std::vector<std::uint8_t> ReadPictureFile(const std::string& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) Fail(path + ": cannot read it: " + ec.message());
    if (size > kMaxFileBytes)
        Fail(path + ": " + std::to_string(size) + " bytes, over the 65,535 a picture file may have");
    // A failed open is not tested here: it leaves the stream failed, so the test after the read
    // catches it, along with a file that has become shorter since its size was taken.
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in || in.gcount() != static_cast<std::streamsize>(bytes.size())) Fail(path + ": cannot read it");
    return bytes;
}

// Writes `path` through a temporary file beside it, renamed into place only
// when `write` succeeded; otherwise nothing new is left on disk.
void WriteThroughTemp(const std::string& path,
                      const std::function<bool(const std::string&, std::string&)>& write) {
    const fs::path target(path);
    std::random_device rd;
    std::ostringstream suffix;
    // The random suffix keeps two runs with the same target from sharing a temporary file. Placing
    // it in the target's own folder lets the rename replace the target without copying between
    // file systems.
    suffix << std::hex << rd() << rd();
    const fs::path temp =
        target.parent_path() / ("." + target.filename().string() + "." + suffix.str() + ".tmp");
    std::string error;
    std::error_code ec;
    if (!write(temp.string(), error)) {
        fs::remove(temp, ec);
        Fail(path + ": " + error);
    }
    fs::rename(temp, target, ec);
    if (ec) {
        // A second error code, so that the removal does not overwrite the reason the rename
        // failed, which the message still needs.
        std::error_code ignored;
        fs::remove(temp, ignored);
        Fail(path + ": cannot rename the finished file into place: " + ec.message());
    }
}

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        error = "cannot create it";
        return false;
    }
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closed before the test because bytes still in the stream's buffer are written out here, and
    // a full disk may not show until then.
    out.close();
    if (!out) {
        error = "write failed";
        return false;
    }
    return true;
}

// The block's header and pixels, or a failure naming what is wrong.
std::vector<std::uint8_t> DecodeBlock(const std::string& path, const std::vector<std::uint8_t>& bytes,
                                      kx::ImageHeader& header) {
    // The header is read by itself first, so that a short file can be reported with the exact
    // number of bytes it lacks. DecodePlanar then fills in the caller's `header`. A file longer
    // than needed passes here.
    const auto h = kx::ReadImageHeader(bytes.data(), bytes.size());
    if (!h) Fail(path + ": " + std::to_string(bytes.size()) + " bytes, too short for the 4-byte header");
    if (bytes.size() < h->BytesNeeded()) {
        Fail(path + ": a " + std::to_string(h->width) + " x " + std::to_string(h->height) + " image needs " +
             std::to_string(h->BytesNeeded()) + " bytes, the file has " + std::to_string(bytes.size()) +
             ": " + std::to_string(h->BytesNeeded() - bytes.size()) + " bytes missing");
    }
    auto pixels = kx::DecodePlanar(bytes.data(), bytes.size(), &header);
    if (!pixels) Fail(path + ": cannot decode it");
    return std::move(*pixels);
}

int Encode(const std::string& in, const std::string& out) {
    kxpic::RgbaImage image;
    std::string error;
    // Judges the size for ReadPng: the text returned is the refusal, and an empty one accepts. The
    // sides are tested first, so the casts to int and BytesNeeded only meet values up to 65536.
    const kxpic::SizeCheck check = [](std::uint32_t w, std::uint32_t h) -> std::string {
        if (w > kMaxSide || h > kMaxSide)
            return std::to_string(w) + " x " + std::to_string(h) +
                   " is too large for the picture header (at most 65536 x 65536)";
        const kx::ImageHeader header{static_cast<int>(w), static_cast<int>(h)};
        if (header.BytesNeeded() > kMaxFileBytes)
            return std::to_string(w) + " x " + std::to_string(h) + " needs a file of " +
                   std::to_string(header.BytesNeeded()) + " bytes, over the 65,535 a picture file may have";
        return {};
    };
    if (!kxpic::ReadPng(in, check, image, error)) Fail(in + ": " + error);

    // One palette index per pixel. They are all worked out before anything is written, so a wrong
    // colour leaves an existing output file as it was.
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(image.width) * image.height);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const std::uint8_t* p = &image.rgba[i * 4];
        // Packed the way kPalette holds its colours: bytes 170, 0, 170 give 0xAA00AA. Alpha is
        // tested apart, so a palette colour that is not fully opaque is refused too.
        const std::uint32_t rgb = (static_cast<std::uint32_t>(p[0]) << 16) | (p[1] << 8) | p[2];
        const auto* found = std::find(std::begin(kx::kPalette), std::end(kx::kPalette), rgb);
        if (found == std::end(kx::kPalette) || p[3] != 0xFF) {
            std::string what = "colour " + Hex6(rgb);
            if (p[3] != 0xFF) what += " with alpha " + std::to_string(p[3]);
            // The position is recovered from the running index: in an image 640 wide, i = 1283 is
            // pixel (3, 2).
            std::string message = in;
            message += ": pixel (" + std::to_string(i % image.width) + ", " + std::to_string(i / image.width);
            message += ") has " + what + ", which is not one of the 16 opaque screen colours";
            Fail(message);
        }
        indices[i] = static_cast<std::uint8_t>(found - std::begin(kx::kPalette));
    }
    const auto block =
        kx::EncodePlanar(indices, static_cast<int>(image.width), static_cast<int>(image.height));
    WriteThroughTemp(out,
                     [&](const std::string& temp, std::string& err) { return WriteBytes(temp, block, err); });
    return 0;
}

int Decode(const std::string& in, const std::string& out) {
    const auto bytes = ReadPictureFile(in);
    kx::ImageHeader header;
    // Fills `header`, which the rest of the function relies on. Bytes after the image only bring a
    // warning on stderr: the picture is still converted and the result is still 0.
    const auto pixels = DecodeBlock(in, bytes, header);
    if (bytes.size() > header.BytesNeeded())
        std::cerr << "kxpic: " << in << ": warning: " << bytes.size() - header.BytesNeeded()
                  << " bytes after the image, ignored\n";
    WriteThroughTemp(out, [&](const std::string& temp, std::string& err) {
        return kxpic::WriteIndexedPng(temp, pixels, static_cast<std::uint32_t>(header.width),
                                      static_cast<std::uint32_t>(header.height), err);
    });
    return 0;
}

// Where the menu draws each of its pictures, and how large each may be.
struct MenuPicture {
    const char* name;
    // Only text for what info prints. Menu draws at coordinates of its own, so a position changed
    // in one place must be changed in the other.
    const char* where;
    int maxWidth;
    int maxHeight;
};

constexpr std::array<MenuPicture, 7> kMenuPictures{{
    {"QUIT.krx", "(400, 230)", 240, 70},
    {"INFO.KRX", "(400, 160)", 240, 70},
    {"APPLY.KRX", "(400, 90)", 240, 70},
    {"Korax.krx", "(417, 0)", 223, 90},
    {"select.krx", "(0, 0)", 300, 350},
    {"black.krx", "(300, 80), (300, 140) and (300, 210)", 100, 140},
    {"Arrow.krx", "(300, 80), (300, 150) and (300, 210)", 100, 60},
}};

// The sizes are compared first because std::equal gets no end for `b` and would read past a
// shorter one. The casts are needed because tolower is not defined for negative char values.
bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The arrow beside an eraser, looked for in the eraser's directory.
std::optional<kx::ImageHeader> ArrowBeside(const fs::path& eraser) {
    std::error_code ec;
    // A bare file name has an empty parent path, so the current folder is listed instead. If the
    // folder cannot be opened, `ec` takes the error, the loop has nothing to visit and the result
    // is empty.
    const fs::path dir = eraser.parent_path().empty() ? fs::path(".") : eraser.parent_path();
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (!SameName(entry.path().filename().string(), "Arrow.krx")) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::array<std::uint8_t, 4> head{};
        in.read(reinterpret_cast<char*>(head.data()), head.size());
        // Only the arrow's size is wanted, so the four header bytes are enough. A matching file
        // with fewer is passed over and the search goes on.
        if (in.gcount() == 4) return kx::ReadImageHeader(head.data(), head.size());
    }
    return std::nullopt;
}

// Whether the eraser blanks in colour 0 throughout.
bool AllBlank(const std::vector<std::uint8_t>& bytes) {
    auto pixels = kx::DecodePlanar(bytes.data(), bytes.size());
    return pixels && std::all_of(pixels->begin(), pixels->end(), [](std::uint8_t c) { return c == 0; });
}

// Prints one file's facts; false when it is not a sound picture file.
bool InfoOne(const std::string& path) {
    std::error_code ec;
    const auto present = fs::file_size(path, ec);
    if (ec) {
        std::cerr << "kxpic: " << path << ": cannot read it: " << ec.message() << '\n';
        return false;
    }
    // Not read through ReadPictureFile, whose Fail would end the whole run: here a bad file is
    // reported and the next one still gets its turn. Of a 70,000-byte file only the first 65,535
    // bytes are read, while `present` keeps the full size for the tests and messages.
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(
        static_cast<std::size_t>(std::min<std::uintmax_t>(present, kMaxFileBytes)));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (in.gcount() != static_cast<std::streamsize>(bytes.size())) {
        std::cerr << "kxpic: " << path << ": cannot read it\n";
        return false;
    }
    const auto h = kx::ReadImageHeader(bytes.data(), bytes.size());
    if (!h) {
        std::cout << path << ": " << present << " bytes, too short for the 4-byte header\n";
        return false;
    }
    bool ok = true;
    std::cout << path << ": " << h->width << " x " << h->height << ", " << h->BytesNeeded()
              << " bytes needed, " << present << " present";
    if (present < h->BytesNeeded()) {
        std::cout << " (" << h->BytesNeeded() - present << " missing)";
        ok = false;
    }
    if (present > kMaxFileBytes) {
        std::cout << " (over the 65,535 a picture file may have)";
        ok = false;
    }
    std::cout << '\n';

    const std::string base = fs::path(path).filename().string();
    const auto* menu = std::find_if(kMenuPictures.begin(), kMenuPictures.end(),
                                    [&](const MenuPicture& m) { return SameName(base, m.name); });
    // A file that is not one of the menu's seven is judged on its size alone.
    if (menu == kMenuPictures.end()) return ok;

    std::vector<std::string> faults;
    if (h->width > menu->maxWidth) faults.push_back("wider than " + std::to_string(menu->maxWidth));
    if (h->height > menu->maxHeight) faults.push_back("taller than " + std::to_string(menu->maxHeight));
    std::string limits =
        "at most " + std::to_string(menu->maxWidth) + " x " + std::to_string(menu->maxHeight);
    if (SameName(base, "black.krx")) {
        // Skipped for a file already found short or over the limit, whose fault has been printed
        // above.
        if (ok && !AllBlank(bytes)) faults.emplace_back("not colour 0 throughout");
        const auto arrow = ArrowBeside(fs::path(path));
        if (!arrow) {
            limits += "; no Arrow.krx beside it to compare with";
        } else {
            // The 10 comes from the middle item, where Menu erases from row 140 but draws the
            // arrow at row 150. An arrow 50 high covers rows 150 to 199, so the eraser has to run
            // from 140 to 199, which is 60 rows.
            limits += ", at least " + std::to_string(arrow->width) + " x " +
                      std::to_string(arrow->height + 10) + " to cover the arrow";
            if (h->width < arrow->width) faults.emplace_back("narrower than the arrow");
            if (h->height < arrow->height + 10) faults.emplace_back("shorter than the arrow's height + 10");
        }
    }
    std::cout << path << ": drawn at " << menu->where << ", " << limits << ": ";
    if (faults.empty()) {
        std::cout << "fits\n";
        // Not simply true: a short file can have a header that fits, and must still count as
        // failed.
        return ok;
    }
    std::cout << "does not fit (";
    for (std::size_t i = 0; i < faults.size(); ++i) std::cout << (i ? ", " : "") << faults[i];
    std::cout << ")\n";
    return false;
}

int Info(const std::vector<std::string>& paths) {
    bool ok = true;
    // InfoOne stands first so that it runs for every file; with `ok` first, && would skip all
    // files after a failure.
    for (const auto& p : paths) ok = InfoOne(p) && ok;
    return ok ? 0 : 1;
}

// The menu's screen, drawn the way the graphics service draws: copy mode,
// nothing when the picture would pass the right edge, rows below cut off.
struct Screen {
    // Colour indices, row by row, 0 until drawn on. Show overwrites what is there, so the order of
    // its calls decides what is seen.
    std::vector<std::uint8_t> pixels =
        std::vector<std::uint8_t>(static_cast<std::size_t>(kScreenW) * kScreenH, 0);
    fs::path dir;

    void Show(const char* name, int x, int y) {
        const std::string path = (dir / name).string();
        // Read and decoded before the width test, so a missing or short picture ends the command
        // even where it would not be drawn.
        const auto bytes = ReadPictureFile(path);
        kx::ImageHeader h;
        const auto image = DecodeBlock(path, bytes, h);
        // The last column is x + width - 1: at x = 400 a picture 240 wide ends at 639 and is
        // drawn, while one 241 wide is left out altogether.
        if (x + h.width - 1 > kScreenW - 1) return;
        // Stopping at the last screen row also keeps the copy inside `pixels`: from y = 230 at
        // most 120 rows are used.
        for (int row = 0; row < h.height && y + row < kScreenH; ++row)
            std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(row) * h.width, h.width,
                        pixels.begin() + static_cast<std::ptrdiff_t>(y + row) * kScreenW + x);
    }
};

int Menu(const std::string& dir, const std::string& state, const std::string& out) {
    // The number of moves down from the first item. -1 marks an unknown word, refused before any
    // picture is read.
    const int steps = state == "apply" ? 0 : state == "info" ? 1 : state == "quit" ? 2 : -1;
    if (steps < 0) Fail("unknown menu state '" + state + "' (apply, info or quit)");
    Screen screen;
    screen.dir = dir;
    screen.Show("QUIT.krx", 400, 230);
    screen.Show("INFO.KRX", 400, 160);
    screen.Show("APPLY.KRX", 400, 90);
    screen.Show("Korax.krx", 417, 0);
    screen.Show("select.krx", 0, 0);
    screen.Show("black.krx", 300, 140);
    screen.Show("Arrow.krx", 300, 80);
    // The steps build on one another: quit goes through info's drawing first, so whatever too
    // small an eraser leaves behind stays visible. The arrow comes last in each step because an
    // eraser can reach into its place: one 140 high drawn at row 80 goes down to row 219.
    if (steps >= 1) {
        screen.Show("black.krx", 300, 80);
        screen.Show("black.krx", 300, 210);
        screen.Show("Arrow.krx", 300, 150);
    }
    if (steps >= 2) {
        screen.Show("black.krx", 300, 140);
        screen.Show("Arrow.krx", 300, 210);
    }
    WriteThroughTemp(out, [&](const std::string& temp, std::string& err) {
        return kxpic::WriteIndexedPng(temp, screen.pixels, kScreenW, kScreenH, err);
    });
    return 0;
}

int Icon(const std::string& logoPath, const std::string& sizeText, const std::string& out) {
    // Receives how many characters stoi took. For "64px" that is 2 of 4, so the size is refused
    // rather than read as 64. Where stoi throws, for text that is no number or one too large for
    // int, it is set to 0 and the same message follows.
    std::size_t used = 0;
    int size = 0;
    try {
        size = std::stoi(sizeText, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != sizeText.size() || size < kxpic::kIconMinSize || size > kxpic::kIconMaxSize)
        Fail("icon size '" + sizeText + "': a whole number of pixels from " +
             std::to_string(kxpic::kIconMinSize) + " to " + std::to_string(kxpic::kIconMaxSize));
    const auto bytes = ReadPictureFile(logoPath);
    kx::ImageHeader header;
    kxpic::IndexedImage logo;
    // Has to come before the width and height are copied, since this call is what fills `header`.
    logo.pixels = DecodeBlock(logoPath, bytes, header);
    logo.width = header.width;
    logo.height = header.height;
    const auto letter = kxpic::FirstLetter(logo);
    if (!letter) Fail(logoPath + ": nothing is drawn in it to make an icon of");
    const auto icon = kxpic::DrawIcon(*letter, size);
    WriteThroughTemp(out, [&](const std::string& temp, std::string& err) {
        return kxpic::WriteIndexedPng(temp, icon.pixels, static_cast<std::uint32_t>(icon.width),
                                      static_cast<std::uint32_t>(icon.height), err);
    });
    return 0;
}

// The 2 tells a wrong command line apart from work that failed, which gives 1.
int Usage() {
    std::cerr << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return Usage();
    const std::string& command = args[0];
    if (command == "--help" || command == "-h") {
        std::cout << kUsage << kHelp;
        return 0;
    }
    if (command == "--version") {
        std::cout << "kxpic " KX_VERSION "\n";
        return 0;
    }
    try {
        // Each command is matched together with its number of arguments. A known command with the
        // wrong number matches none of these lines and ends at Usage, just like an unknown one.
        if (command == "encode" && args.size() == 3) return Encode(args[1], args[2]);
        if (command == "decode" && args.size() == 3) return Decode(args[1], args[2]);
        if (command == "info" && args.size() >= 2) return Info({args.begin() + 1, args.end()});
        if (command == "menu" && args.size() == 4) return Menu(args[1], args[2], args[3]);
        if (command == "icon" && args.size() == 4) return Icon(args[1], args[2], args[3]);
    } catch (const Failure& f) {
        std::cerr << "kxpic: " << f.message << '\n';
        return 1;
    } catch (const std::exception& e) {
        // For what the standard library throws, such as when memory runs out, so that this too
        // ends with a message and 1.
        std::cerr << "kxpic: " << e.what() << '\n';
        return 1;
    }
    return Usage();
}
