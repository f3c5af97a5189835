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

    // Whether the file's name is that of a camera RAW format (its extension, in any case). LibRaw is
    // asked about such files only.
    static bool hasRawExtension(const QString& path);

    // Identifies the file. False when LibRaw cannot read it within the probe's deadline (RawProbe), or it
    // claims a size that is absurd (more than Image::maxPixels, or far more pixels than the file has bytes
    // to hold).
    bool open(const QString& path);

    // Reads the sensor data. False when the sensor data the file describes runs past its end (a truncated
    // file, or byte counts pointing beyond it), LibRaw cannot read it within the probe's deadline,
    // reading fails or it is black throughout (nothing was actually read).
    bool unpack();

    // Whether the file's RAW data can be developed as far as can be told without reading it: LibRaw
    // identifies the file (open) and the sensor data it describes lies inside the file. False for a
    // truncated file or one LibRaw cannot read; cheap enough for every RAW on screen.
    static bool dataLooksReadable(const QString& path);

    // Whether a RAW file LibRaw cannot read is a damaged file of a camera it knows rather than a file of a
    // camera it does not: its TIFF directories name a make and model LibRaw lists, or name a camera and
    // point past the file's end (a file cut short). Reads the directories only; never throws.
    static bool looksDamaged(const QString& path);
    // Whether LibRaw lists the camera of an EXIF make and model ("SONY", "ILCE-7M3").
    static bool isKnownCamera(const QString& make, const QString& model);

    // Reads the embedded thumbnail LibRaw found into libraw().imgdata.thumbnail. False when there is
    // none or LibRaw cannot read it within the probe's deadline.
    bool unpackThumbnail();

    bool isOpen() const { return open_; }
    // Whether LibRaw recognised the file's camera in the last open, also when open then refused it.
    bool identified() const { return identified_; }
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
    bool identified_ = false;
    bool unpacked_ = false;
    bool dataError_ = false;
};

} // namespace lumivale
