/*
 * Parses a byte array as a Windows PE image only far enough to tell whether it is a DLL, its
 * machine, and the names of the libraries it imports. The constructor locates the PE header once
 * and stores its offset in m_pe; each query returns 0 or an empty list when that failed. Every
 * read goes through u16 and u32, which give 0 past the end, and offsetOf maps image addresses to
 * file offsets through the section table, so a short or malformed file yields empty or partial
 * answers.
 */
#include "pefile.h"

#include <QFile>

namespace {

constexpr quint32 dllFlag = 0x2000;
// More than any library imports, and a bound on a crafted file's walk.
constexpr int mostImports = 1000;
// The longest name Windows takes for a file.
constexpr int longestName = 260;

} // namespace

PeFile::PeFile(const QByteArray &bytes)
    : m_bytes(bytes)
{
    // The word at 0x3C is the PE header's offset; a file too short for either read gets 0 there
    // and fails the test, leaving m_pe at 0.
    if (u16(0) == 0x5A4D && u32(u32(0x3C)) == 0x00004550) // "MZ", "PE\0\0"
        m_pe = u32(0x3C);
}

PeFile PeFile::read(const QString &path)
{
    QFile file(path);
    return PeFile(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
}

bool PeFile::isLibrary() const
{
    // The word 22 bytes into the PE header is the characteristics field of the standard file
    // header.
    return m_pe != 0 && (u16(quint64(m_pe) + 22) & dllFlag);
}

quint16 PeFile::machine() const
{
    return m_pe != 0 ? quint16(u16(quint64(m_pe) + 4)) : 0;
}

QStringList PeFile::imports() const
{
    QStringList names;
    if (m_pe == 0)
        return names;
    const quint64 optional = quint64(m_pe) + 24;
    const bool wide = u16(optional) == 0x20B; // PE32+, a 64-bit image
    const quint64 directories = optional + (wide ? 112 : 96);
    // This is the count of data directories; the import directory is entry 1, so fewer than 2
    // entries means no imports.
    if (u32(optional + (wide ? 108 : 92)) < 2)
        return names;
    // Each directory entry is 8 bytes, so entry 1's address is at +8; an address in no section
    // gives -1, and the loop does not run.
    qint64 at = offsetOf(u32(directories + 8));
    for (int i = 0; at > 0 && i < mostImports; ++i, at += 20) {
        const quint32 name = u32(quint64(at) + 12);
        // A descriptor with a zero name address ends the table.
        if (name == 0)
            break;
        const qint64 text = offsetOf(name);
        if (text < 0 || text >= m_bytes.size())
            continue;
        const char *start = m_bytes.constData() + text;
        // The name is cut at a zero byte, at 260 bytes, or at the file's end, whichever comes
        // first.
        names << QString::fromLatin1(start, int(qstrnlen(start, uint(qMin<qint64>(longestName, m_bytes.size() - text)))));
    }
    return names;
}

quint32 PeFile::u16(quint64 at) const
{
    if (at + 2 > quint64(m_bytes.size()))
        return 0;
    // PE fields are little-endian: the first byte is the low one.
    return quint32(quint8(m_bytes[int(at)])) | quint32(quint8(m_bytes[int(at + 1)])) << 8;
}

quint32 PeFile::u32(quint64 at) const
{
    return at + 4 <= quint64(m_bytes.size()) ? u16(at) | u16(at + 2) << 16 : 0;
}

qint64 PeFile::offsetOf(quint32 rva) const
{
    const quint64 sections = quint64(m_pe) + 24 + u16(quint64(m_pe) + 20);
    const quint32 count = u16(quint64(m_pe) + 6);
    for (quint32 i = 0; i < count; ++i) {
        const quint64 section = sections + quint64(40) * i;
        if (section + 40 > quint64(m_bytes.size()))
            break;
        const quint32 start = u32(section + 12);
        // The section's virtual size and its size in the file can differ, so the larger one bounds
        // the address range.
        const quint32 size = qMax(u32(section + 8), u32(section + 16));
        if (rva >= start && rva - start < size)
            return qint64(rva - start) + u32(section + 20);
    }
    return -1;
}
