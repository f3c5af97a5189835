#pragma once

#include <QString>
#include <memory>

class LibRaw;

namespace lumivale {

// One camera RAW file opened with LibRaw (the thread-safe build): identification, metadata and, after
// unpack(), the raw sensor data. LibRaw's own messages are silenced. Not safe for concurrent use: its
// owner serialises calls.
class RawFile {
public:
    RawFile();
    ~RawFile();
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;

    // Identifies the file. False when LibRaw cannot read it, or it claims a size that is absurd (more
    // than Image::maxPixels, or far more pixels than the file has bytes to hold).
    bool open(const QString& path);

    // Reads the sensor data. False when reading fails, the data ran short (a truncated file) or it is
    // black throughout (nothing was actually read).
    bool unpack();

    bool isOpen() const { return open_; }
    bool isUnpacked() const { return unpacked_; }
    const QString& path() const { return path_; }

    // The developed size before orientation, and the EXIF orientation number of the file (1..8).
    int width() const;
    int height() const;
    int orientation() const;

    LibRaw& libraw() { return *raw_; }
    const LibRaw& libraw() const { return *raw_; }

private:
    static void onDataError(void* self, const char* file, int offset);
    static void onMemoryError(void* self, const char* file, const char* where);

    std::unique_ptr<LibRaw> raw_;
    QString path_;
    bool open_ = false;
    bool unpacked_ = false;
    bool dataError_ = false;
};

} // namespace lumivale
