#ifndef PEFILE_H
#define PEFILE_H

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

// What the loader reads first of a Windows library: whether it is one, its
// machine, and the libraries it imports. Any bytes at all may come in, the
// program's own DLL or a file that only carries its name: every offset the
// file gives is checked against its size, and nothing is read outside it.
class PeFile
{
public:
    static constexpr quint16 x86 = 0x014C;
    static constexpr quint16 x64 = 0x8664;
    static constexpr quint16 arm64 = 0xAA64;

    explicit PeFile(const QByteArray &bytes);
    static PeFile read(const QString &path);

    bool isImage() const { return m_pe != 0; }
    bool isLibrary() const;
    quint16 machine() const;
    // The names of the libraries it imports, in the file's order.
    QStringList imports() const;

private:
    quint32 u16(quint64 at) const;
    quint32 u32(quint64 at) const;
    // Where in the file the address rva of the loaded image lies; -1: in
    // none of its sections.
    qint64 offsetOf(quint32 rva) const;

    QByteArray m_bytes;
    quint32 m_pe = 0;
};

#endif
