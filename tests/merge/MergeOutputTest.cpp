/*
 * Checks how a merged photo gets its file name and reaches the disk without replacing anything.
 * outputURL picks a free name beside the source, and writeTIFF deals with a name taken since then
 * and returns the path it really used. The tests run in temporary folders and count the files left
 * there; the last one pins the error texts.
 */
#include "merge/MergeError.h"
#include "merge/MergeOutput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumivale;
using namespace lumivale::Merge;

namespace {

// The content serves as a marker: a later test reads it back to see that the file wasn't
// overwritten.
void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("taken");
}

Image grey(int w, int h) {
    Image image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = image.mutablePixel(x, y);
            p[0] = p[1] = p[2] = 0.18f;
            p[3] = 1;
        }
    return image;
}

} // namespace

TEST(MergeOutput, NamesAreNumberedWhileTaken) {
    QTemporaryDir dir;
    EXPECT_EQ(outputURL(dir.filePath("P1.CR3"), "HDR"), dir.filePath("P1-HDR.tif"));
    touch(dir.filePath("P7-HDR.tif"));
    touch(dir.filePath("P7-HDR-2.tif"));
    // Numbering starts at 2 and goes on past every taken name: the plain name and -2 exist, so -3
    // is next.
    EXPECT_EQ(outputURL(dir.filePath("P7.NEF"), "HDR"), dir.filePath("P7-HDR-3.tif"));
    touch(dir.filePath("DSC_0100-Pano.tif"));
    EXPECT_EQ(outputURL(dir.filePath("DSC_0100.ARW"), "Pano"), dir.filePath("DSC_0100-Pano-2.tif"));
    // Only the last suffix is dropped, so "a.b" survives.
    EXPECT_EQ(outputURL(dir.filePath("a.b.jpg"), "HDR"), dir.filePath("a.b-HDR.tif"));
    // Here the name alone is counted up: P1-HDR.tif doesn't exist, yet the answer is -2. The
    // number is read as a whole, so 9 becomes 10.
    EXPECT_EQ(nextOutputURL(dir.filePath("P1-HDR.tif")), dir.filePath("P1-HDR-2.tif"));
    EXPECT_EQ(nextOutputURL(dir.filePath("P1-HDR-9.tif")), dir.filePath("P1-HDR-10.tif"));
}

TEST(MergeOutput, NameTakenBeforeWritingIsNeverReplaced) {
    QTemporaryDir dir;
    const QString chosen = outputURL(dir.filePath("P1.CR3"), "HDR");
    touch(chosen); // another program takes the name between choosing and writing
    const QString written = writeTIFF(grey(16, 12), {}, chosen);
    EXPECT_EQ(written, dir.filePath("P1-HDR-2.tif"));
    QFile first(chosen);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), QByteArray("taken"));
    // Hidden files are counted too, so a leftover temporary file would show up as a third.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST(MergeOutput, FailedWriteLeavesNothingBehind) {
    QTemporaryDir dir;
    EXPECT_THROW(writeTIFF(Image(), {}, dir.filePath("P1-HDR.tif")), MergeWriteError);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());
    // The folder "missing" doesn't exist, and the write must report that with the same error type
    // as an empty image.
    EXPECT_THROW(writeTIFF(grey(4, 4), {}, dir.filePath("missing/P1-HDR.tif")), MergeWriteError);
}

TEST(MergeError, DescriptionsAreTheUsersSentences) {
    EXPECT_STREQ(MergeError(MergeError::Case::cannotOpen, "IMG_1.CR3").what(), "IMG_1.CR3 couldn't be opened.");
    EXPECT_STREQ(MergeError(MergeError::Case::failed).what(), "The merged photo couldn't be made.");
    EXPECT_STREQ(MergeError(MergeError::Case::differentSizes).what(),
                 "The photos are different sizes. A bracket has to come from the same camera, framed the same way.");
}
