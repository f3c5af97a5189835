#pragma once

#include <QByteArray>
#include <QIODevice>
#include <cstdint>
#include <optional>
#include <vector>

namespace lumivale::HeifItemData {

// A HEIF file's top-level metadata box ('meta'): where it starts in the file and its bytes.
struct Meta {
    qint64 start = 0;
    QByteArray bytes;
};

// The file's metadata box with the data of every item outside `keep` cut to its first byte in the item
// locations ('iloc'): shown to libheif in place of the file's own, it makes libheif read only the kept
// items' data when it opens the file (libheif 1.15 reads the data of every item of a file as it opens
// it, all of a 26 MB file to decode one band of it). The items a kept one is made of (the tiles of a
// grid, the sources of another derived image) and its alpha or depth images are kept too. Items whose
// data lies elsewhere than in the file (another construction method) or whose lengths are not stored
// keep their data. None when the file holds no metadata box of a sane size or its item locations or
// references cannot be read: the file is then read as it is. Reads `file` (open, random access) from
// its start; leaves its position anywhere.
std::optional<Meta> keepingOnly(QIODevice& file, const std::vector<std::uint32_t>& keep);

} // namespace lumivale::HeifItemData
