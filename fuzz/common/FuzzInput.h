#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// What the harnesses share: readers that take a path get the fuzzer's bytes through a file in a folder of
// this process's own.
namespace lumivale::fuzz {

// The fuzzer's input as bytes (a deep copy: libFuzzer's buffer is not ours to keep).
QByteArray bytesOf(const std::uint8_t* data, std::size_t size);

// A folder of this process's own, made on first use and removed at exit.
QString scratchFolder();

// Writes the bytes to the file called name in the scratch folder and gives its path.
QString writeScratch(const QString& name, const QByteArray& bytes);

// Fails loudly (an abort the fuzzer records as a crash) when a property the harness checks does not hold.
void require(bool condition, const char* what);

} // namespace lumivale::fuzz
