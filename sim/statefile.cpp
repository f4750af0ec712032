/*
 * Turns the simulated device's shared state into JSON bytes and back, and opens, reads and
 * rewrites the state file under a lock. fromStateFile checks the kind mark and format, then a
 * Reader validates every key and stops at the first refusal; readDevice writes to Shared only
 * after everything is read, so a refused file changes nothing. StateFile::load makes or opens the
 * file, parses it and keeps its re-serialized form, which save compares against so an unchanged
 * device is not rewritten. replace overwrites a file only when it carries the mark.
 */
#include "statefile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace orvsim {

namespace {

// The mark that tells a state file from any other file, and its format.
const QString kindKey = QStringLiteral("kind");
// fromStateFile requires exactly this value; a file without it is never read further, and replace
// never overwrites it.
const QString kindValue = QStringLiteral("orv-sim device state");
const QString formatKey = QStringLiteral("format");
// A file of another format still counts as a state file, so replace may overwrite it, while load
// refuses it.
constexpr int format = 1;
// Nothing this long is a state file.
constexpr size_t sizeLimit = 1 << 20;

// Doubles because JSON numbers arrive as doubles; both limits are exact in a double, so the range
// checks lose nothing.
constexpr double int32Min = std::numeric_limits<int32_t>::min();
constexpr double int32Max = std::numeric_limits<int32_t>::max();

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(errorText(code).c_str());
}

// Open: an existing file was opened; Missing: none was there and none was made; Made: this call
// created the file and then opened it.
enum class Opening { Open, Missing, Made };

// Opens the state file at path, locked, for writing too when write is set.
// A missing file is first made holding initial, when that is given;
// otherwise it is only reported (*how, and the file stays closed). Returns
// the line that says what went wrong, or nothing.
QString openStateFile(LockedFile &file, const QString &path, bool write, const std::string *initial, Opening *how)
{
    *how = Opening::Open;
    // At most two rounds: a missing file with initial given is created and the loop opens it
    // again; a second miss, or Failed at any point, becomes an error instead of another round. how
    // becomes Made only when this call created the file.
    for (int attempt = 0;; ++attempt) {
        const LockedFile::Opened opened = file.open(path, write);
        if (opened == LockedFile::Opened::Yes)
            return QString();
        if (opened == LockedFile::Opened::NotAFile)
            return QStringLiteral("%1 is not a file").arg(shown(path));
        if (opened == LockedFile::Opened::Failed || attempt > 0) {
            return QStringLiteral("cannot %1 %2: %3")
                .arg(write ? QStringLiteral("write") : QStringLiteral("read"), shown(path), systemError(file.error()));
        }
        if (!initial) {
            *how = Opening::Missing;
            return QString();
        }
        // Parent folders are made first so that a state path in a folder not yet there can still
        // be created.
        QDir().mkpath(QFileInfo(path).absolutePath());
        int error = 0;
        const Created created = createFile(path, *initial, &error);
        if (created == Created::Failed)
            return QStringLiteral("cannot make %1: %2").arg(shown(path), systemError(error));
        if (created == Created::Yes)
            *how = Opening::Made;
    }
}

// The whole of the open state file, or the line that says why not.
QString readStateFile(LockedFile &file, const QString &path, std::string *bytes)
{
    if (!file.read(bytes, sizeLimit))
        return QStringLiteral("cannot read %1: %2").arg(shown(path), systemError(file.error()));
    // More than sizeLimit bytes means the file is refused as not a state file, whatever it holds.
    if (bytes->size() > sizeLimit)
        return QStringLiteral("%1 is not a device state file (it is over a megabyte); it is left as it is")
            .arg(shown(path));
    return QString();
}

// Erased goes out as the string "erased" instead of INT32_MIN, which store() reads back; any other
// version is written as a number.
QJsonValue storeToJson(int32_t store)
{
    return store == erased ? QJsonValue(QStringLiteral("erased")) : QJsonValue(store);
}

// Takes the keys of a state file, refusing the first value that is of the
// wrong type or out of range. A missing key leaves the value as it was.
class Reader
{
public:
    // Empty until the first refusal, then that reason alone, starting with ": " so that a caller
    // can put the file's name in front.
    QString problem;

    // Refuses the first key not in keys; where prefixes nested keys, so a stray key in the second
    // fault is named as faults[1].key.
    bool known(const QJsonObject &o, const QStringList &keys, const QString &where)
    {
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (!keys.contains(it.key()))
                return refuse(QStringLiteral("unknown key \"%1%2\"").arg(where, it.key()));
        }
        return true;
    }

    bool flag(const QJsonObject &o, const QString &key, bool *out)
    {
        const QJsonValue v = o.value(key);
        if (v.isUndefined())
            return true;
        if (!v.isBool())
            return wrong(key, QStringLiteral("true or false"));
        *out = v.toBool();
        return true;
    }

    // Refuses anything but a whole number in range: 1.5, a string "7", or 4e9 for an int32 all
    // fail. The bounds are printed with no decimals, e.g. from 0 to 3600000.
    bool number(const QJsonObject &o, const QString &key, double min, double max, double *out)
    {
        const QJsonValue v = o.value(key);
        if (v.isUndefined())
            return true;
        const double d = v.toDouble();
        if (!v.isDouble() || std::floor(d) != d || d < min || d > max)
            return wrong(key, QStringLiteral("a whole number from %1 to %2").arg(min, 0, 'f', 0).arg(max, 0, 'f', 0));
        *out = d;
        return true;
    }

    // Seeds d with the current value, so a missing key leaves *out as it was; the range check
    // makes the narrowing exact.
    bool int32(const QJsonObject &o, const QString &key, double min, double max, int32_t *out)
    {
        double d = *out;
        if (!number(o, key, min, max, &d))
            return false;
        *out = int32_t(d);
        return true;
    }

    // toString() is empty for a non-string, so only the string "erased" matches and any other
    // string is refused. Numbers start at INT32_MIN + 1 because INT32_MIN itself means erased. A
    // missing key falls through to int32, which leaves *out unchanged.
    bool store(const QJsonObject &o, const QString &key, int32_t *out)
    {
        const QJsonValue v = o.value(key);
        if (v.toString() == QLatin1String("erased")) {
            *out = erased;
            return true;
        }
        if (v.isString())
            return wrong(key, QStringLiteral("\"erased\" or a version from %1 to %2").arg(erased + 1).arg(INT32_MAX));
        return int32(o, key, int32Min + 1, int32Max, out);
    }

    // A non-string value reads as empty text, which none of the choices passed here matches, so it
    // is refused too.
    bool text(const QJsonObject &o, const QString &key, const QStringList &choices, QString *out)
    {
        const QJsonValue v = o.value(key);
        if (v.isUndefined())
            return true;
        if (!choices.contains(v.toString()))
            return wrong(key, QStringLiteral("\"%1\"").arg(choices.join(QStringLiteral("\" or \""))));
        *out = v.toString();
        return true;
    }

    // An array of objects, for each of which read() is called.
    template<typename Read>
    bool objects(const QJsonObject &o, const QString &key, Read read)
    {
        const QJsonValue v = o.value(key);
        if (v.isUndefined())
            return true;
        if (!v.isArray())
            return wrong(key, QStringLiteral("a list"));
        const QJsonArray items = v.toArray();
        for (int i = 0; i < items.size(); ++i) {
            const QString where = QStringLiteral("%1[%2].").arg(key).arg(i);
            if (!items[i].isObject())
                return wrong(where.chopped(1), QStringLiteral("an object"));
            prefix = where;
            const bool ok = read(items[i].toObject(), where);
            prefix.clear();
            if (!ok)
                return false;
        }
        return true;
    }

    bool wrong(const QString &key, const QString &what)
    {
        return refuse(QStringLiteral("\"%1%2\" must be %3").arg(prefix, key, what));
    }

private:
    // Only the first reason is kept, so the message names the earliest problem found.
    bool refuse(const QString &why)
    {
        if (problem.isEmpty())
            problem = QStringLiteral(": ") + why;
        return false;
    }

    QString prefix;
};

// Covers the Op values from 0 up to Bootstrap, in that order.
QStringList opNames()
{
    QStringList names;
    for (int op = 0; op <= int(Op::Bootstrap); ++op)
        names << opName(Op(op));
    return names;
}

// Starts from the typical device, so each absent key takes its typical value.
QString readDevice(const QJsonObject &o, Shared *shared)
{
    Device d = Device::typical();
    Reader r;
    QString mode = QStringLiteral("normal");
    const bool deviceRead = r.flag(o, QStringLiteral("present"), &d.present)
        && r.text(o, QStringLiteral("mode"), {QStringLiteral("normal"), QStringLiteral("bootloader")}, &mode)
        && r.int32(o, QStringLiteral("serialNumber"), int32Min, int32Max, &d.serialNumber)
        && r.store(o, QStringLiteral("fx3Store"), &d.fx3Store)
        && r.store(o, QStringLiteral("fpgaStore"), &d.fpgaStore)
        && r.int32(o, QStringLiteral("fpgaStatus"), int32Min, int32Max, &d.fpgaStatus)
        && r.int32(o, QStringLiteral("fx3WriteMs"), 0, maxWriteMs, &d.fx3WriteMs)
        && r.int32(o, QStringLiteral("fpgaWriteMs"), 0, maxWriteMs, &d.fpgaWriteMs);
    if (!deviceRead)
        return r.problem;
    d.mode = mode == QLatin1String("bootloader") ? Mode::BootLoader : Mode::Normal;

    // fine turns false at the first bad element and stays false, so later elements are not
    // appended and the list is refused after the loop; a non-array fails on isArray alone.
    const QJsonValue others = o.value(QStringLiteral("otherSerialNumbers"));
    if (!others.isUndefined()) {
        bool fine = others.isArray();
        for (const auto &v : others.toArray()) {
            const double serial = v.toDouble();
            fine = fine && v.isDouble() && std::floor(serial) == serial && serial >= int32Min && serial <= int32Max;
            if (fine)
                d.otherSerialNumbers.append(int32_t(serial));
        }
        if (!fine) {
            r.wrong(QStringLiteral("otherSerialNumbers"), QStringLiteral("a list of whole numbers"));
            return r.problem;
        }
    }

    QVector<Fault> faults;
    const bool faultsRead = r.objects(o, QStringLiteral("faults"), [&](const QJsonObject &fo, const QString &where) {
        Fault f;
        QString op;
        int32_t status = ORV_ERROR;
        const bool read = r.known(fo, {QStringLiteral("op"), QStringLiteral("callsLeft"), QStringLiteral("status"), QStringLiteral("unplug")}, where)
            && r.text(fo, QStringLiteral("op"), opNames(), &op)
            && r.int32(fo, QStringLiteral("callsLeft"), 1, int32Max, &f.callsLeft)
            // A failure: 0 would be a success that did nothing, and the
            // library's status has no value below it.
            && r.int32(fo, QStringLiteral("status"), 1, int32Max, &status)
            && r.flag(fo, QStringLiteral("unplug"), &f.unplug);
        if (!read)
            return false;
        // text() already limited op to the names opNames gives, so this only converts it.
        if (!opFromName(op, &f.op))
            return r.wrong(QStringLiteral("op"), QStringLiteral("given"));
        f.status = ORVStatus(status);
        faults.append(f);
        return true;
    });
    if (!faultsRead)
        return r.problem;

    QVector<Holder> handles;
    const bool handlesRead = r.objects(o, QStringLiteral("handles"), [&](const QJsonObject &ho, const QString &where) {
        Holder h;
        // pid accepts 1 to 4294967295, every unsigned 32-bit value but 0.
        double pid = 0;
        const bool read = r.known(ho, {QStringLiteral("handle"), QStringLiteral("pid"), QStringLiteral("started"), QStringLiteral("writing")}, where)
            && r.int32(ho, QStringLiteral("handle"), 1, int32Max, &h.handle)
            && r.number(ho, QStringLiteral("pid"), 1, 4294967295.0, &pid)
            && r.text(ho, QStringLiteral("writing"), {QStringLiteral("fx3"), QStringLiteral("fpga")}, &h.writing);
        if (!read)
            return false;
        // A string: a start time may be past the doubles' whole numbers.
        bool ok = false;
        h.owner.pid = int64_t(pid);
        h.owner.started = ho.value(QStringLiteral("started")).toString().toULongLong(&ok);
        // Every handle needs handle, pid and started; a missing started reads as empty text, which
        // fails the conversion. writing is optional and stays empty when absent.
        if (!ok || !ho.contains(QStringLiteral("pid")) || !ho.contains(QStringLiteral("handle")))
            return r.wrong(QStringLiteral("started"), QStringLiteral("given with \"handle\" and \"pid\", as a string of digits"));
        handles.append(h);
        return true;
    });
    if (!handlesRead)
        return r.problem;

    int32_t nextHandle = 1;
    bool arranged = false;
    if (!r.int32(o, QStringLiteral("nextHandle"), 1, int32Max, &nextHandle)
        || !r.flag(o, QStringLiteral("arranged"), &arranged))
        return r.problem;

    // Committed together only now, after every part has been read.
    shared->device = d;
    shared->faults = faults;
    shared->handles = handles;
    shared->nextHandle = nextHandle;
    shared->arranged = arranged;
    return QString();
}

} // namespace

// Writes every key, empty lists included; writing and arranged appear only when set, matching what
// readDevice takes their absence to mean. QJsonObject keeps its keys sorted, so equal states give
// equal bytes, which save's comparison and the read-back check rely on.
QByteArray toStateFile(const Shared &shared)
{
    const Device &d = shared.device;
    QJsonObject o;
    o[kindKey] = kindValue;
    o[formatKey] = format;
    o[QStringLiteral("present")] = d.present;
    o[QStringLiteral("mode")] = d.mode == Mode::Normal ? QStringLiteral("normal") : QStringLiteral("bootloader");
    o[QStringLiteral("serialNumber")] = d.serialNumber;
    o[QStringLiteral("fx3Store")] = storeToJson(d.fx3Store);
    o[QStringLiteral("fpgaStore")] = storeToJson(d.fpgaStore);
    o[QStringLiteral("fpgaStatus")] = d.fpgaStatus;
    o[QStringLiteral("fx3WriteMs")] = d.fx3WriteMs;
    o[QStringLiteral("fpgaWriteMs")] = d.fpgaWriteMs;
    QJsonArray others;
    for (int32_t serial : d.otherSerialNumbers)
        others.append(serial);
    o[QStringLiteral("otherSerialNumbers")] = others;
    QJsonArray faults;
    for (const Fault &f : shared.faults) {
        QJsonObject fo;
        fo[QStringLiteral("op")] = opName(f.op);
        fo[QStringLiteral("callsLeft")] = f.callsLeft;
        fo[QStringLiteral("status")] = int(f.status);
        fo[QStringLiteral("unplug")] = f.unplug;
        faults.append(fo);
    }
    o[QStringLiteral("faults")] = faults;
    QJsonArray handles;
    for (const Holder &h : shared.handles) {
        QJsonObject ho;
        ho[QStringLiteral("handle")] = h.handle;
        ho[QStringLiteral("pid")] = double(h.owner.pid);
        ho[QStringLiteral("started")] = QString::number(h.owner.started);
        if (!h.writing.isEmpty())
            ho[QStringLiteral("writing")] = h.writing;
        handles.append(ho);
    }
    o[QStringLiteral("handles")] = handles;
    o[QStringLiteral("nextHandle")] = shared.nextHandle;
    if (shared.arranged)
        o[QStringLiteral("arranged")] = true;
    return QJsonDocument(o).toJson();
}

// Each message returned is meant to follow the file's name, starting with a space or, from Reader,
// with ": ". ours is set as soon as the kind mark matches, before the format and keys are checked.
QString fromStateFile(const QByteArray &bytes, Shared *shared, bool *ours)
{
    *ours = false;
    if (bytes.trimmed().isEmpty())
        return QStringLiteral(" is empty, not a device state file; it is left as it is");
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        // The line is the newlines before the error's offset plus one: an error after two
        // newlines, on the third line, gives 3.
        const int line = bytes.left(error.offset).count('\n') + 1;
        return QStringLiteral(" is not a device state file (not JSON: %1 on line %2); it is left as it is")
            .arg(error.errorString())
            .arg(line);
    }
    // A document holding an array gives an empty object here, so it fails the kind check.
    const QJsonObject o = doc.object();
    if (o.value(kindKey) != kindValue)
        return QStringLiteral(" is not a device state file (it has no \"%1\": \"%2\"); it is left as it is")
            .arg(kindKey, kindValue);
    *ours = true;
    if (o.value(formatKey) != format) {
        const QString given = o.value(formatKey).toVariant().toString();
        return QStringLiteral(" is a device state file of format %1; this simulated device reads format %2")
            .arg(given.isEmpty() ? QStringLiteral("(none)") : given)
            .arg(format);
    }
    Reader r;
    const QStringList keys = {kindKey,
                              formatKey,
                              QStringLiteral("present"),
                              QStringLiteral("mode"),
                              QStringLiteral("serialNumber"),
                              QStringLiteral("fx3Store"),
                              QStringLiteral("fpgaStore"),
                              QStringLiteral("fpgaStatus"),
                              QStringLiteral("fx3WriteMs"),
                              QStringLiteral("fpgaWriteMs"),
                              QStringLiteral("otherSerialNumbers"),
                              QStringLiteral("faults"),
                              QStringLiteral("handles"),
                              QStringLiteral("nextHandle"),
                              QStringLiteral("arranged")};
    // Unknown top-level keys are refused before any value is read.
    if (!r.known(o, keys, QString()))
        return r.problem;
    return readDevice(o, shared);
}

// The typical device is serialized up front: ReadWrite writes it into a missing file, and
// ReadOnly, which passes no initial and so never creates a file, takes it in place of one.
QString StateFile::load(const QString &filePath, Access access, Shared *shared)
{
    path = filePath;
    found = true;
    Shared fresh;
    fresh.device = Device::typical();
    const std::string initial = toStateFile(fresh).toStdString();
    const bool write = access == Access::ReadWrite;
    Opening how = Opening::Open;
    QString problem = openStateFile(file, path, write, write ? &initial : nullptr, &how);
    if (!problem.isEmpty())
        return problem;
    // Only ReadOnly reaches this: the fresh device is used and loaded holds its bytes, so a save
    // with no change writes nothing.
    if (how == Opening::Missing) {
        found = false;
        *shared = fresh;
        loaded = QByteArray::fromStdString(initial);
        return QString();
    }

    // loaded below is the state re-serialized, not the file's bytes, so a file that differs only
    // in layout or in keys left out is not rewritten by a save with no change.
    std::string bytes;
    bool ours = false;
    problem = readStateFile(file, path, &bytes);
    if (problem.isEmpty()) {
        problem = fromStateFile(QByteArray::fromStdString(bytes), shared, &ours);
        if (!problem.isEmpty())
            problem.prepend(shown(path));
    }
    // On any read or parse failure the file is closed, giving up the lock.
    if (!problem.isEmpty()) {
        close();
        return problem;
    }
    // Compared with what is saved, so that only a change is written.
    loaded = toStateFile(*shared);
    return QString();
}

// Skips the write when the serialized state equals loaded; loaded moves on only after a successful
// replace, so a failed write makes the next save try again.
QString StateFile::save(const Shared &shared)
{
    const QByteArray bytes = toStateFile(shared);
    if (bytes == loaded)
        return QString();
    if (!file.replace(bytes.toStdString()))
        return QStringLiteral("cannot write %1: %2").arg(shown(path), systemError(file.error()));
    loaded = bytes;
    return QString();
}

// Uses its own LockedFile, apart from any StateFile. A file this call made already holds the
// bytes, so it is done. Otherwise the old content must parse far enough to carry the kind mark: a
// state file with bad values or another format is overwritten, while an unreadable, oversized or
// foreign file is refused.
QString StateFile::replace(const QString &path, const Shared &shared)
{
    const std::string bytes = toStateFile(shared).toStdString();
    LockedFile file;
    Opening how = Opening::Open;
    QString problem = openStateFile(file, path, true, &bytes, &how);
    if (!problem.isEmpty() || how == Opening::Made)
        return problem;

    std::string old;
    problem = readStateFile(file, path, &old);
    if (!problem.isEmpty())
        return problem;
    Shared ignored;
    bool ours = false;
    problem = fromStateFile(QByteArray::fromStdString(old), &ignored, &ours);
    // The problem starts with a space, so the path goes right in front of it.
    if (!ours)
        return shown(path) + problem;
    if (!file.replace(bytes))
        return QStringLiteral("cannot write %1: %2").arg(shown(path), systemError(file.error()));
    return QString();
}

} // namespace orvsim
