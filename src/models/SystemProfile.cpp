/*
 * Turns a system profile into a JSON object and back. Reading uses one small reader per JSON
 * object, all writing to a single fault string. A failed read does not stop the work: it records
 * the fault, yields a default and lets the remaining reads run, and the fault string is tested
 * once at the end. A profile is therefore returned only when no read failed, and the defaults used
 * along the way never reach the caller.
 */
#include "models/SystemProfile.h"

#include "platform/DateCoding.h"

#include <QJsonArray>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace orv {

namespace {

using Category = SystemProfile::DetectedTool::Category;

// Reads the required and optional members of one object of the file; the first fault
// is kept and every later read gives a default.
class ProfileReader {
public:
    // `fault` is not owned: it must be non-null, outlive the reader and start empty, because an
    // empty string means that nothing has failed yet.
    ProfileReader(const QJsonObject &object, QString where, QString *fault)
        : m_object(object), m_where(std::move(where)), m_fault(fault)
    {
    }

    // An empty string is a valid value; a missing key is a fault. The comma in the return, here
    // and in the methods below, records the fault first and then yields the default.
    QString text(const char *key)
    {
        const QJsonValue v = m_object.value(QLatin1StringView(key));
        if (!v.isString())
            return fail(key), QString();
        return v.toString();
    }
    // Missing and null both mean no value and are no fault, but a number or other type is.
    std::optional<QString> optionalText(const char *key)
    {
        const QJsonValue v = m_object.value(QLatin1StringView(key));
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        if (!v.isString())
            return fail(key), std::nullopt;
        return v.toString();
    }
    int integer(const char *key)
    {
        const QJsonValue v = m_object.value(QLatin1StringView(key));
        const double number = v.toDouble();
        if (!v.isDouble() || number != double(qint64(number)))
            return fail(key), 0;
        // A whole number outside the int range is pulled to the nearest limit, so 3000000000
        // becomes 2147483647 without a fault.
        return int(std::clamp<qint64>(qint64(number), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
    bool boolean(const char *key)
    {
        const QJsonValue v = m_object.value(QLatin1StringView(key));
        if (!v.isBool())
            return fail(key), false;
        return v.toBool();
    }
    // The empty object given on failure lets a nested reader run on; its own faults come later and
    // are dropped.
    QJsonObject object(const char *key)
    {
        const QJsonValue v = m_object.value(QLatin1StringView(key));
        if (!v.isObject())
            return fail(key), QJsonObject();
        return v.toObject();
    }
    QJsonArray array(const char *key)
    {
        const QJsonValue v = m_object.value(QLatin1StringView(key));
        if (!v.isArray())
            return fail(key), QJsonArray();
        return v.toArray();
    }
    void fail(const char *key)
    {
        // Keeps the first fault only, since later ones are often just its consequences. A reader
        // for "hardware" that misses "chip" writes "hardware.chip falta ou tem o tipo errado".
        if (m_fault->isEmpty())
            *m_fault = m_where + u"."_s + QLatin1StringView(key) + u" falta ou tem o tipo errado"_s;
    }

private:
    // Held by value, so a reader can be built from the temporary that object() returns.
    QJsonObject m_object;
    QString m_where;
    QString *m_fault;
};

// Leaves the key out when there is no value, which optionalText() reads back as nullopt.
void putOptional(QJsonObject &object, const char *key, const std::optional<QString> &value)
{
    if (value)
        object.insert(QLatin1StringView(key), *value);
}

} // namespace

QJsonObject SystemProfile::toJson() const
{
    QJsonArray toolArray;
    for (const DetectedTool &tool : tools) {
        QJsonObject t{{u"name"_s, tool.name}, {u"category"_s, toRaw(tool.category)}};
        // Optional keys must go in before the append, which stores a copy of the object; the same
        // holds for the managers below.
        putOptional(t, "path", tool.path);
        putOptional(t, "version", tool.version);
        toolArray.append(t);
    }
    QJsonArray managers;
    for (const PackageManager &manager : packageManagers) {
        QJsonObject m{{u"name"_s, manager.name},
                      {u"packagesCount"_s, manager.packagesCount},
                      {u"topPackages"_s, QJsonArray::fromStringList(manager.topPackages)}};
        putOptional(m, "version", manager.version);
        managers.append(m);
    }
    // Built ahead of the result because the editor key is conditional and cannot be part of an
    // initialiser list.
    QJsonObject shell{{u"defaultShell"_s, shellEnv.defaultShell},
                      {u"homePath"_s, shellEnv.homePath},
                      {u"pathHasHomebrew"_s, shellEnv.pathHasHomebrew}};
    putOptional(shell, "defaultEditor", shellEnv.defaultEditor);
    return {
        {u"hardware"_s, QJsonObject{{u"model"_s, hardware.model},
                                    {u"chip"_s, hardware.chip},
                                    {u"architecture"_s, hardware.architecture},
                                    {u"physicalCores"_s, hardware.physicalCores},
                                    {u"logicalCores"_s, hardware.logicalCores},
                                    {u"memoryGB"_s, hardware.memoryGB},
                                    {u"hostname"_s, hardware.hostname}}},
        {u"os"_s, QJsonObject{{u"name"_s, os.name},
                              {u"version"_s, os.version},
                              {u"build"_s, os.build},
                              {u"locale"_s, os.locale},
                              {u"timezone"_s, os.timezone}}},
        {u"shellEnv"_s, shell},
        {u"tools"_s, toolArray},
        {u"packageManagers"_s, managers},
        {u"collectedAt"_s, iso8601(collectedAt)},
    };
}

std::expected<SystemProfile, QString> SystemProfile::fromJson(const QJsonObject &object)
{
    QString fault;
    SystemProfile p;
    ProfileReader top(object, u"profile"_s, &fault);

    // A missing section is recorded as "profile.hardware" while this argument is evaluated, before
    // `hw` reads a key, so the message names the section and not its first member.
    ProfileReader hw(top.object("hardware"), u"hardware"_s, &fault);
    p.hardware.model = hw.text("model");
    p.hardware.chip = hw.text("chip");
    p.hardware.architecture = hw.text("architecture");
    p.hardware.physicalCores = hw.integer("physicalCores");
    p.hardware.logicalCores = hw.integer("logicalCores");
    p.hardware.memoryGB = hw.integer("memoryGB");
    p.hardware.hostname = hw.text("hostname");

    ProfileReader os(top.object("os"), u"os"_s, &fault);
    p.os.name = os.text("name");
    p.os.version = os.text("version");
    p.os.build = os.text("build");
    p.os.locale = os.text("locale");
    p.os.timezone = os.text("timezone");

    ProfileReader shell(top.object("shellEnv"), u"shellEnv"_s, &fault);
    p.shellEnv.defaultShell = shell.text("defaultShell");
    p.shellEnv.homePath = shell.text("homePath");
    p.shellEnv.pathHasHomebrew = shell.boolean("pathHasHomebrew");
    p.shellEnv.defaultEditor = shell.optionalText("defaultEditor");

    // If "tools" is no array, the fault is set and the loop runs over an empty one.
    for (const QJsonValue &value : top.array("tools")) {
        ProfileReader t(value.toObject(), u"tools[]"_s, &fault);
        // Must come before the reads below: an entry that is no object has become an empty one,
        // and the message would otherwise blame "name". The message does not tell which entry it
        // was.
        if (!value.isObject())
            t.fail("entry");
        DetectedTool tool;
        tool.name = t.text("name");
        tool.path = t.optionalText("path");
        tool.version = t.optionalText("version");
        const std::optional<Category> category = fromRaw<Category>(t.text("category"));
        // Catches text that names no known category. If the key itself was missing, text() has
        // already recorded the fault and this call changes nothing.
        if (!category)
            t.fail("category");
        // The fallback only fills the member; the fault set above makes the whole read fail.
        tool.category = category.value_or(Category::runtime);
        p.tools.append(tool);
    }
    for (const QJsonValue &value : top.array("packageManagers")) {
        ProfileReader m(value.toObject(), u"packageManagers[]"_s, &fault);
        if (!value.isObject())
            m.fail("entry");
        PackageManager manager;
        manager.name = m.text("name");
        manager.version = m.optionalText("version");
        manager.packagesCount = m.integer("packagesCount");
        // An element that is not text is appended as an empty string, but its fault discards the
        // profile in the end.
        for (const QJsonValue &package : m.array("topPackages")) {
            if (!package.isString())
                m.fail("topPackages");
            manager.topPackages.append(package.toString());
        }
        p.packageManagers.append(manager);
    }
    const std::optional<QDateTime> collected = parseIso8601(top.text("collectedAt"));
    // A date that cannot be parsed gets the same message as a missing one.
    if (!collected)
        top.fail("collectedAt");
    p.collectedAt = collected.value_or(QDateTime());
    // The only place where the fault decides the outcome, so any further read has to stand above
    // it.
    if (!fault.isEmpty())
        return std::unexpected(fault);
    return p;
}

} // namespace orv
