#include "pictures/pictures.h"

#include "platform/console.h"
#include "platform/graph.h"

PictureBlock CurrentPicture;

PictureBlock LoadPicture(const std::string& name) {
    const std::string fileName = name.substr(0, 255);

    ByteFile file;
    OpenByteFile(file, fileName);
    CheckIo();

    const std::int32_t fileSize = ByteFileSize(file);
    CheckIo();
    // The block's size is a 16-bit count; a larger file is out of range
    // before any memory is taken.
    if (fileSize < 0 || fileSize > 65535) RunError(201);

    PictureBlock block;
    block.size = static_cast<std::uint16_t>(fileSize);
    block.data = AllocateBlock(block.size);

    // One read for the whole file.
    ReadBytes(file, block.data, block.size);
    CheckIo();

    CloseByteFile(file);
    CheckIo();
    return block;
}

void ShowPicture(const std::string& name, std::int16_t x, std::int16_t y) {
    CurrentPicture = LoadPicture(name);
    DrawImage(x, y, CurrentPicture.data, CurrentPicture.size, 0);
    ReleaseBlock(CurrentPicture.data, CurrentPicture.size);
    CurrentPicture = PictureBlock{};
}
