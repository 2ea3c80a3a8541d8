/*
 * Checks how the program's settings survive on disk: the fixed-layout settings value, the keys
 * kept beside it, and the refusals when the file cannot be used. Tests write through a
 * SettingsStore and read back either through a second load or through a raw QSettings on the same
 * file, so both the text on disk and its interpretation are pinned. Two places are covered, the
 * key store and the profile store, and the first constructor argument selects between them. Folder
 * checks go through FakeFolders, so results do not depend on the disks of the machine. The tests
 * share one configuration folder, which main() must set in the environment before QSettings is
 * first used; init() empties both stores between tests.
 */
#include "model/window_state.h"
#include "shell/settings_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace drovik;

Q_DECLARE_METATYPE(drovik::FolderKind)

namespace {

// A file system of our own: a few folders of each kind; everything else is missing.
FolderKind FakeFolders(const std::string& folder)
{
    // Keys carry no trailing slash, so "/home/rider/rides/" is found only if the slash was dropped
    // before the probe was asked. The /media and /run/media entries are LocalFixed on purpose:
    // when a test sees them refused, the path itself must be the reason, not the kind of the file
    // system.
    static const std::map<std::string, FolderKind> folders = {
        {"/", FolderKind::LocalFixed},
        {"/home/rider/rides", FolderKind::LocalFixed},
        {"/home/rider/my rides", FolderKind::LocalFixed},
        {"/home/rider/start", FolderKind::LocalFixed},
        {"/mediafiles", FolderKind::LocalFixed},
        {"/media/rider/STICK", FolderKind::LocalFixed},
        {"/run/media/rider/STICK", FolderKind::LocalFixed},
        {"/media", FolderKind::LocalFixed},
        {"/mnt/nas/rides", FolderKind::Network},
        {"/mnt/dvd", FolderKind::OpticalDisc},
        {"/dev/shm", FolderKind::Memory},
    };
    const auto found = folders.find(folder);
    if (found != folders.end()) {
        return found->second;
    }
    // Long folders for the length rules.
    return folder.starts_with("/home/rider/long/") ? FolderKind::LocalFixed : FolderKind::Missing;
}

using Paths = QList<QByteArray>;

// Reads the environment at each call, so it gives a useful path only after main() has set
// XDG_CONFIG_HOME. An empty argument yields the folder with a trailing slash, which the link test
// uses as its root.
QString ConfigFile(const QString& relative)
{
    return QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + QLatin1Char('/') + relative;
}

// Reads the raw text with a QSettings of its own, bypassing SettingsStore, so a test can tell what
// was written from how it is parsed. A missing key gives an empty string, which tests use to show
// that nothing was written there.
QString KeyStoreValue()
{
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, "Halvane", "Drovik");
    return store.value("LoadPath").toString();
}

QString ProfileStoreValue()
{
    // With IniFormat the organization name becomes the folder and the application name the file,
    // hence Software/Halvane/Drovik/Drovik.ini. The key's prefix before the slash is the section
    // of that file, so here the value sits under Pathnames, while the key store holds it without a
    // section.
    QSettings store(QSettings::IniFormat, QSettings::UserScope, "Software/Halvane/Drovik", "Drovik");
    return store.value("Pathnames/LoadPath").toString();
}

void SetKeyStoreValue(const QString& value)
{
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, "Halvane", "Drovik");
    // The destructor of this local QSettings writes pending changes, so the value is in the file
    // by the time the function returns.
    store.setValue("LoadPath", value);
}

void SetProfileStoreValue(const QString& value)
{
    QSettings store(QSettings::IniFormat, QSettings::UserScope, "Software/Halvane/Drovik", "Drovik");
    store.setValue("Pathnames/LoadPath", value);
}

// The options part of a value: its text padded with blanks to the folder's position.
QString Padded(const char* options)
{
    // The folder starts at index 20, whatever the options before it hold. "KP4abc" is 6 characters
    // and gets 14 blanks; leftJustified leaves a longer text uncut, so options over 20 characters
    // would push the folder out of place.
    return QString::fromLatin1(options).leftJustified(20, QLatin1Char(' '));
}

// The prefix is 17 characters, plus 230 makes 247. With the 20 characters of options that is 267,
// over the 255 a settings value may have, while FakeFolders still calls it a local folder: only
// its length can make it unusable.
const std::string longFolder = "/home/rider/long/" + std::string(230, 'a'); // 247 characters

} // namespace

// Qt Test runs each private slot as a test, except the reserved names: a slot ending in _data
// fills the table for the slot it is named after, and init() runs before each test and each of its
// rows. A new test therefore needs no registration, but its name must not end in _data by
// accident.
class SettingsStoreTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // clear() empties the keys and the temporary object writes that out when it is destroyed.
        // It cannot take away a folder, link or read-only mode put on the settings file, so a test
        // that plants one must undo it itself, or the next tests inherit it.
        QSettings(QSettings::NativeFormat, QSettings::UserScope, "Halvane", "Drovik").clear();
        QSettings(QSettings::IniFormat, QSettings::UserScope, "Software/Halvane/Drovik", "Drovik").clear();
    }

    void isUsableFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("usable");
        // The folder text is changed in place, so the third column is what the caller's string
        // holds afterwards, also when the answer is no: "/mnt/nas/rides/" is refused and still
        // loses its slash.
        QTest::addColumn<QString>("kept");
        QTest::newRow("empty") << "" << false << "";
        // Dropping the trailing slash here would leave an empty string, which the row above says
        // is not usable.
        QTest::newRow("root keeps its slash") << "/" << true << "/";
        QTest::newRow("trailing slash removed") << "/home/rider/rides/" << true << "/home/rider/rides";
        QTest::newRow("no trailing slash") << "/home/rider/rides" << true << "/home/rider/rides";
        QTest::newRow("blank inside") << "/home/rider/my rides" << true << "/home/rider/my rides";
        QTest::newRow("blank first") << " /home/rider/rides" << false << " /home/rider/rides";
        QTest::newRow("tab inside") << "/home/rider/a\tb" << false << "/home/rider/a\tb";
        QTest::newRow("accented letter") << QString::fromUtf8("/home/rider/caf\xC3\xA9") << false
                                         << QString::fromUtf8("/home/rider/caf\xC3\xA9");
        QTest::newRow("relative") << "home/rider/rides" << false << "home/rider/rides";
        QTest::newRow("network path") << "//server/share" << false << "//server/share";
        QTest::newRow("network file system") << "/mnt/nas/rides/" << false << "/mnt/nas/rides";
        QTest::newRow("optical disc") << "/mnt/dvd" << false << "/mnt/dvd";
        QTest::newRow("memory") << "/dev/shm" << false << "/dev/shm";
        QTest::newRow("removable under /media") << "/media/rider/STICK" << false << "/media/rider/STICK";
        // Refused although FakeFolders calls /media a local disk, so the rule covers the mount
        // folder itself and not just what is below it. The /mediafiles row sets the other bound:
        // the match must end at a whole path component, not at the first six characters.
        QTest::newRow("/media itself") << "/media/" << false << "/media";
        QTest::newRow("removable under /run/media") << "/run/media/rider/STICK" << false
                                                    << "/run/media/rider/STICK";
        QTest::newRow("only a name like /media") << "/mediafiles" << true << "/mediafiles";
        QTest::newRow("missing") << "/home/rider/gone" << false << "/home/rider/gone";
    }

    void isUsableFolder()
    {
        QFETCH(QString, folder);
        QFETCH(bool, usable);
        QFETCH(QString, kept);
        // A std::string of its own is needed because IsUsableFolder takes the text by reference
        // and may shorten it.
        std::string text = folder.toStdString();
        QCOMPARE(IsUsableFolder(text, FakeFolders), usable);
        QCOMPARE(QString::fromStdString(text), kept);
    }

    void realProbeKnowsThisFolder()
    {
        QTemporaryDir folder;
        // The kind is not compared, since the temporary folder may lie on a disk on one machine
        // and in memory on another. That it exists is the one thing known everywhere.
        QVERIFY(ProbeFolder(folder.path().toStdString()) != FolderKind::Missing);
        QCOMPARE(ProbeFolder(folder.path().toStdString() + "/not-there"), FolderKind::Missing);
    }

    void buildsTheValueLayout()
    {
        SavedSettings defaults;
        // The layout: M for miles or K for kilometres, S or P for speed shown or not, one digit of
        // decimal places, then the threshold with ten decimals, padded to 20 characters, then the
        // folder. Here "MP2" and "1.6093440000" take 15 characters, so five blanks follow.
        QCOMPARE(BuildSettingsValue(defaults, "/home/rider/rides"),
                 std::string("MP21.6093440000     /home/rider/rides"));
        const SavedSettings chosen{false, true, 3, 6.0, ""};
        // Without a folder the value still has its full 20 characters, trailing blanks included.
        // Trimming them would change the stored text that the later tests compare exactly.
        QCOMPARE(BuildSettingsValue(chosen, ""), std::string("KS36.0000000000     "));
    }

    void parsesStoredValues_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("useMiles");
        QTest::addColumn<bool>("showSpeed");
        QTest::addColumn<int>("decimalPlaces");
        QTest::addColumn<double>("movingThreshold");
        QTest::addColumn<QString>("loadPath");
        // Start: the defaults, with /home/rider/start as the start-up folder.
        QTest::newRow("all fields") << "KS36.0000000000     /home/rider/rides" << false << true << 3 << 6.0
                                    << "/home/rider/rides";
        // The 9 is out of range, so decimalPlaces keeps its default 2, yet the character is still
        // consumed: the threshold reads as 12.5, not 912.5.
        QTest::newRow("digit 9 ignored") << "MS912.5000000000    /home/rider/rides" << true << true << 2
                                         << 12.5 << "/home/rider/rides";
        // Only a capital M means miles; another letter in that place switches to kilometres
        // instead of leaving the default, which is miles.
        QTest::newRow("lower-case m is kilometres") << "mP21.6093440000     /" << false << false << 2
                                                    << 1.609344 << "/";
        QTest::newRow("threshold not a number") << Padded("KP4abc") + "/home/rider/rides" << false
                                                << false << 4 << 1.609344 << "/home/rider/rides";
        // The usual number parsers accept "nan" as a valid floating-point value, so it needs a
        // refusal of its own; a NaN threshold would make comparisons against it false.
        QTest::newRow("nan is not a number") << Padded("KP4nan") + "/home/rider/rides" << false
                                             << false << 4 << 1.609344 << "/home/rider/rides";
        // Each field stands alone: the network folder is dropped and the start folder stays, but
        // the 5 decimals and the threshold 0.0 are taken. Zero is thus a valid threshold and must
        // not be mistaken for a missing one.
        QTest::newRow("unusable folder, options kept") << "KS50.0000000000     /mnt/nas/rides" << false
                                                       << true << 5 << 0.0 << "/home/rider/start";
        // Six characters, so there is nothing at index 20 to take as a folder. The options are
        // parsed as far as they go, and padding is not required for the threshold to be read.
        QTest::newRow("shorter than 20: no folder") << "KS48.5" << false << true << 4 << 8.5
                                                    << "/home/rider/start";
        QTest::newRow("letters only") << "KS" << false << true << 2 << 1.609344 << "/home/rider/start";
        // 20 characters of options, 247 of folder and 12 letters b make 279. Cutting at 255 leaves
        // 235 characters for the folder, so neither the b's nor the last 12 a's reach loadPath.
        QTest::newRow("longer than 255: its first 255")
            << QString::fromStdString("MS21.0000000000     " + longFolder + "bbbbbbbbbbbb") << true << true
            << 2 << 1.0 << QString::fromStdString(longFolder.substr(0, 235));
    }

    void parsesStoredValues()
    {
        QFETCH(QString, value);
        SavedSettings settings;
        // Parsing overwrites just the fields it could read, so the start folder has to be set
        // first; rows with an unusable or absent folder expect to find it again.
        settings.loadPath = "/home/rider/start";
        ParseSettingsValue(value.toStdString(), settings, FakeFolders);
        QFETCH(bool, useMiles);
        QFETCH(bool, showSpeed);
        QFETCH(int, decimalPlaces);
        QFETCH(double, movingThreshold);
        QFETCH(QString, loadPath);
        QCOMPARE(settings.useMiles, useMiles);
        QCOMPARE(settings.showSpeed, showSpeed);
        QCOMPARE(settings.decimalPlaces, decimalPlaces);
        QCOMPARE(settings.movingThreshold, movingThreshold);
        QCOMPARE(QString::fromStdString(settings.loadPath), loadPath);
    }

    void firstRunGivesDefaultsAndTheStartFolder()
    {
        const SettingsStore store(true, FakeFolders);
        SavedSettings settings;
        // The second argument is the start-up folder, used when the store gives none. It goes
        // through the same folder check as a stored one, which is why its slash disappears here
        // and the network folder below ends as an empty path.
        store.LoadSettings(settings, "/home/rider/start/");
        QCOMPARE(settings.useMiles, true);
        QCOMPARE(settings.showSpeed, false);
        QCOMPARE(settings.decimalPlaces, 2);
        QCOMPARE(settings.movingThreshold, 1.609344);
        QCOMPARE(settings.loadPath, std::string("/home/rider/start"));

        SavedSettings elsewhere;
        store.LoadSettings(elsewhere, "/mnt/nas/rides");
        QCOMPARE(elsewhere.loadPath, std::string());

        // Never opening a file still keeps the start folder and the options.
        store.SaveSettings(settings);
        QCOMPARE(KeyStoreValue(), QString("MP21.6093440000     /home/rider/start"));
    }

    void roundTripThroughTheKeyStore()
    {
        const SettingsStore store(true, FakeFolders);
        // The folder is given with a trailing slash and expected back without one. 12.5 needs 13
        // characters with its ten decimals, so the options take 16 and four blanks, not five, lead
        // up to the folder.
        const SavedSettings chosen{false, true, 4, 12.5, "/home/rider/rides/"};
        store.SaveSettings(chosen);
        QVERIFY(QFile::exists(ConfigFile("Halvane/Drovik.conf")));
        QCOMPARE(KeyStoreValue(), QString("KS412.5000000000    /home/rider/rides"));
        // Saving goes to one store alone; a copy in the profile store could later be read as stale
        // settings.
        QCOMPARE(ProfileStoreValue(), QString());

        SavedSettings loaded;
        store.LoadSettings(loaded, "/home/rider/start");
        QCOMPARE(loaded.useMiles, false);
        QCOMPARE(loaded.showSpeed, true);
        QCOMPARE(loaded.decimalPlaces, 4);
        QCOMPARE(loaded.movingThreshold, 12.5);
        QCOMPARE(loaded.loadPath, std::string("/home/rider/rides"));
    }

    void minimumStopTimeIsKeptBesideTheValue_data()
    {
        QTest::addColumn<bool>("keyStore");
        QTest::newRow("key store") << true;
        QTest::newRow("profile store") << false;
    }

    void minimumStopTimeIsKeptBesideTheValue()
    {
        QFETCH(bool, keyStore);
        const SettingsStore store(keyStore, FakeFolders);
        SavedSettings chosen{false, true, 4, 12.5, "/home/rider/rides/"};
        // Set after the braces because the tests' five-value form stops at loadPath; the fields
        // after it keep their defaults.
        chosen.minimumStopTime = 90;
        store.SaveSettings(chosen);
        // The settings value keeps its layout; the minimum stop time is a value of its own.
        QCOMPARE(keyStore ? KeyStoreValue() : ProfileStoreValue(), QString("KS412.5000000000    /home/rider/rides"));
        // QSettings can be neither copied nor moved. This compiles because both branches are
        // temporaries and C++17 builds the chosen one directly in `stored`; naming the two objects
        // first and choosing between them would not.
        QSettings stored = keyStore
                               ? QSettings(QSettings::NativeFormat, QSettings::UserScope, "Halvane", "Drovik")
                               : QSettings(QSettings::IniFormat, QSettings::UserScope, "Software/Halvane/Drovik",
                                           "Drovik");
        const QString minimumKey = keyStore ? QStringLiteral("MinimumStop") : QStringLiteral("Pathnames/MinimumStop");
        QCOMPARE(stored.value(minimumKey).toString(), QString("90"));

        SavedSettings loaded;
        store.LoadSettings(loaded, "/home/rider/start");
        QCOMPARE(loaded.minimumStopTime, 90.0);
        QCOMPARE(loaded.decimalPlaces, 4);

        // A value stored before there was a minimum stop time reads as it
        // did, with the default minimum; a minimum that is no entry is ignored.
        stored.remove(minimumKey);
        // Writes the removal to the file before the store reads it. Without this the change might
        // still be pending in `stored`, and the load below could meet the old value.
        stored.sync();
        SavedSettings older;
        store.LoadSettings(older, "/home/rider/start");
        QCOMPARE(older.minimumStopTime, 10.0);
        QCOMPARE(older.movingThreshold, 12.5);
        QCOMPARE(older.loadPath, std::string("/home/rider/rides"));
        for (const char* bad : {"0", "ten", "100:00"}) {
            stored.setValue(minimumKey, QString::fromLatin1(bad));
            stored.sync();
            SavedSettings ignored;
            // 25 is neither the default 10 nor the 90 stored earlier, so the check tells "left
            // alone" apart from both "reset to the default" and "read from the store".
            ignored.minimumStopTime = 25;
            store.LoadSettings(ignored, "/home/rider/start");
            QCOMPARE(ignored.minimumStopTime, 25.0);
        }
        stored.setValue(minimumKey, QStringLiteral("1:30"));
        stored.sync();
        store.LoadSettings(loaded, "/home/rider/start");
        QCOMPARE(loaded.minimumStopTime, 90.0);
    }

    void timeZoneIsKeptBesideTheValue_data()
    {
        QTest::addColumn<bool>("keyStore");
        QTest::newRow("key store") << true;
        QTest::newRow("profile store") << false;
    }

    void timeZoneIsKeptBesideTheValue()
    {
        QFETCH(bool, keyStore);
        const SettingsStore store(keyStore, FakeFolders);
        SavedSettings chosen{false, true, 4, 12.5, "/home/rider/rides/"};
        chosen.timeZone.activityZone = false;
        store.SaveSettings(chosen);
        QCOMPARE(keyStore ? KeyStoreValue() : ProfileStoreValue(), QString("KS412.5000000000    /home/rider/rides"));
        QSettings stored = keyStore
                               ? QSettings(QSettings::NativeFormat, QSettings::UserScope, "Halvane", "Drovik")
                               : QSettings(QSettings::IniFormat, QSettings::UserScope, "Software/Halvane/Drovik",
                                           "Drovik");
        // The same setting has a different key in each store: bare in the key store, under the
        // Pathnames section in the profile store. The text is one of two words, "computer" for a
        // false activityZone and "activity" for a true one.
        const QString zoneKey = keyStore ? QStringLiteral("TimeZone") : QStringLiteral("Pathnames/TimeZone");
        QCOMPARE(stored.value(zoneKey).toString(), QString("computer"));
        SavedSettings loaded;
        store.LoadSettings(loaded, "/home/rider/start");
        QCOMPARE(loaded.timeZone.activityZone, false);
        QCOMPARE(loaded.decimalPlaces, 4);

        chosen.timeZone.activityZone = true;
        store.SaveSettings(chosen);
        QCOMPARE(stored.value(zoneKey).toString(), QString("activity"));
        store.LoadSettings(loaded, "/home/rider/start");
        QCOMPARE(loaded.timeZone.activityZone, true);

        // Before there was a choice, and for a text the window does not
        // offer, the choice stays as it was.
        for (const char* other : {"", "Computer", "Europe/Paris"}) {
            // The words are matched exactly: "Computer" differs by its capital alone. A real zone
            // name is not accepted either, and the check on zone.kind() below shows it does not
            // slip into the rule as a zone.
            stored.setValue(zoneKey, QString::fromLatin1(other));
            stored.sync();
            SavedSettings kept;
            kept.timeZone.activityZone = false;
            store.LoadSettings(kept, "/home/rider/start");
            QCOMPARE(kept.timeZone.activityZone, false);
            QCOMPARE(kept.timeZone.zone.kind(), ZoneRule::Kind::Computer);
        }
    }

    void profileStoreStandsInWithoutTheKeyStore()
    {
        // Planted with values unlike those saved below (6 decimals against 1), so both a stray
        // write to the key store and a stray read from it would show.
        SetKeyStoreValue("MS60.0000000000     /home/rider/rides");
        const SettingsStore store(false, FakeFolders);
        store.SaveSettings(SavedSettings{true, false, 1, 3.0, "/"});
        QVERIFY(QFile::exists(ConfigFile("Software/Halvane/Drovik/Drovik.ini")));
        QCOMPARE(ProfileStoreValue(), QString("MP13.0000000000     /"));
        QCOMPARE(KeyStoreValue(), QString("MS60.0000000000     /home/rider/rides"));

        SavedSettings loaded;
        store.LoadSettings(loaded, "/home/rider/start");
        QCOMPARE(loaded.decimalPlaces, 1);
        QCOMPARE(loaded.movingThreshold, 3.0);
        QCOMPARE(loaded.loadPath, std::string("/"));
    }

    void keyStoreIsPreferredWhenAvailable()
    {
        // The key store is empty here. Loading must then give the defaults, 2 decimals and the
        // start folder, and not fall back to the 5 decimals and "/" planted in the profile store:
        // a key store that opens but holds nothing still decides.
        SetProfileStoreValue("KS50.0000000000     /");
        const SettingsStore store(true, FakeFolders);
        SavedSettings loaded;
        store.LoadSettings(loaded, "/home/rider/start");
        QCOMPARE(loaded.decimalPlaces, 2);
        QCOMPARE(loaded.loadPath, std::string("/home/rider/start"));
    }

    void aKeyStoreThatCannotBeOpenedIsLeftAlone()
    {
        SetProfileStoreValue("KS50.0000000000     /");
        // A folder where the store's file should be: it can be neither read nor written.
        QFile::remove(ConfigFile("Halvane/Drovik.conf"));
        QVERIFY(QDir().mkpath(ConfigFile("Halvane/Drovik.conf")));
        const SettingsStore store(true, FakeFolders);
        SavedSettings settings;
        // The casts give both sides of QCOMPARE the same type, which its template requires.
        QCOMPARE(store.KeyStore(StoreMode::Read, settings), int(keyStoreFailed));
        store.LoadSettings(settings, "/home/rider/start");
        QCOMPARE(settings.decimalPlaces, 2); // the profile store was not tried
        QCOMPARE(store.KeyStore(StoreMode::Write, settings), int(keyStoreFailed));
        store.SaveSettings(settings);
        // Unchanged, so a failed write does not divert to the profile store either.
        QCOMPARE(ProfileStoreValue(), QString("KS50.0000000000     /"));
        // The folder must go, or init() and the stores of later tests would find the settings
        // file's place still blocked.
        QVERIFY(QDir(ConfigFile("Halvane/Drovik.conf")).removeRecursively());
    }

    // Options chosen in a run are kept even when the folder cannot be.
    void optionsAreSavedWithoutAnUnusableFolder_data()
    {
        QTest::addColumn<QString>("loadPath");
        QTest::newRow("network folder") << "/mnt/nas/rides/";
        QTest::newRow("folder gone") << "/home/rider/gone/";
        // After the slash is dropped, 247 characters plus the 20 of options exceed 255.
        // FakeFolders accepts the folder, so this row exercises the length rule alone.
        QTest::newRow("too long to follow the options") << QString::fromStdString(longFolder + "/");
    }

    void optionsAreSavedWithoutAnUnusableFolder()
    {
        QFETCH(QString, loadPath);
        const SettingsStore store(true, FakeFolders);
        store.SaveSettings(SavedSettings{false, true, 3, 6.0, loadPath.toStdString()});
        // The folder part is left empty instead of being cut short, because a shortened path would
        // name a different folder. On loading, the empty part lets the start folder stand.
        QCOMPARE(KeyStoreValue(), QString("KS36.0000000000     "));

        SavedSettings loaded;
        store.LoadSettings(loaded, "/home/rider/start");
        QCOMPARE(loaded.useMiles, false);
        QCOMPARE(loaded.decimalPlaces, 3);
        QCOMPARE(loaded.movingThreshold, 6.0);
        QCOMPARE(loaded.loadPath, std::string("/home/rider/start"));
    }

    // Whatever stands where the settings must go, saving says why it could
    // not, and nothing else is written.
    void savingFailuresAreToldWithTheirReason()
    {
        struct Case {
            const char* what;
            bool keyStore;
            QString blocked;             // what is put in the way, under the configuration folder
            std::function<void(const QString&)> plant;
            QString reason;              // after the path of what is in the way
        };
        const QString target = ConfigFile("elsewhere.txt");
        // The order matters for the key store cases: the first clears the whole Halvane folder,
        // including a settings file left by init(), so the later two find the name Drovik.conf
        // free for a folder and then a link.
        const std::vector<Case> cases = {
            {"the configuration folder is a file", true, "Halvane",
             [](const QString& path) {
                 // A failed QVERIFY inside a lambda records the failure but returns from the
                 // lambda alone, so the loop below still goes on to the save and the clean-up.
                 QVERIFY(QDir(path).removeRecursively());
                 QFile file(path);
                 QVERIFY(file.open(QIODevice::WriteOnly));
             },
             " is not a folder"},
            {"the profile's folder is a file", false, "Software/Halvane/Drovik",
             [](const QString& path) {
                 QVERIFY(QDir(path).removeRecursively());
                 QFile file(path);
                 QVERIFY(file.open(QIODevice::WriteOnly));
             },
             " is not a folder"},
            {"the settings file is a folder", true, "Halvane/Drovik.conf",
             [](const QString& path) { QVERIFY(QDir().mkpath(path)); }, " is not a regular file"},
            {"the settings file is a link to a device", true, "Halvane/Drovik.conf",
             [](const QString& path) {
                 QVERIFY(QDir().mkpath(QFileInfo(path).path()));
                 QVERIFY(QFile::link("/dev/zero", path));
             },
             " is not a regular file"},
        };
        for (const Case& c : cases) {
            const QString blocked = ConfigFile(c.blocked);
            c.plant(blocked);
            const SettingsStore store(c.keyStore, FakeFolders);
            std::string reason;
            QVERIFY2(!store.SaveSettings(SavedSettings{}, &reason), c.what);
            // The message names the obstacle itself, not always the settings file: in the first
            // case it is the Halvane path, one level above Drovik.conf.
            QCOMPARE(QString::fromStdString(reason), blocked + c.reason);
            QFileInfo info(blocked);
            // Asked before isDir(), which follows links: a link must be removed as a link and
            // never treated as the thing it points to.
            if (info.isSymLink()) {
                QFile::remove(blocked);
            } else if (info.isDir()) {
                QVERIFY(QDir(blocked).removeRecursively());
            } else {
                QVERIFY(QFile::remove(blocked));
            }
        }
        // Run as root, a save that went through the link could have replaced or altered the device
        // itself. This checks that /dev/zero is still a character device after the cases.
        struct stat device {};
        QCOMPARE(::stat("/dev/zero", &device), 0);
        QVERIFY(S_ISCHR(device.st_mode));
    }

    // Also run as root, which access(W_OK) lets write anything: the file
    // is left as it is.
    void aReadOnlySettingsFileIsToldAndLeftAlone()
    {
        const SettingsStore store(true, FakeFolders);
        QVERIFY(store.SaveSettings(SavedSettings{true, false, 2, 1.0, "/"}));
        const QString file = ConfigFile("Halvane/Drovik.conf");
        // The first save has to come before this, so that there is a file to protect and a known
        // value, 2 decimals, to find unchanged afterwards.
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner));
        std::string reason;
        QVERIFY(!store.SaveSettings(SavedSettings{false, true, 3, 6.0, "/"}, &reason));
        QCOMPARE(QString::fromStdString(reason), file + " is read-only");
        QVERIFY(!store.SaveWindowMemory(WindowMemory{}));
        QCOMPARE(KeyStoreValue(), Padded("MP21.0000000000") + "/");
        // Masks out the read bits and expects no write bit for owner, group or others: the store
        // must not make the file writable to get its way.
        QCOMPARE(QFileInfo(file).permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        // Makes the file writable again for the following tests, whose init() has to clear it.
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
    }

    // A link of one's own is written through; one of another user never is.
    void linksAreFollowedOnlyWhenTheUserOwnsThem()
    {
        const QString file = ConfigFile("Halvane/Drovik.conf");
        const QString target = ConfigFile("dotfiles-drovik.conf");
        QVERIFY(QDir().mkpath(ConfigFile("Halvane")));
        // QFile::link does not replace an existing name, so whatever init() left has to be removed
        // first.
        QFile::remove(file);
        {
            QFile made(target);
            QVERIFY(made.open(QIODevice::WriteOnly));
            made.write("[General]\nLoadPath=before\n");
        }
        QVERIFY(QFile::link(target, file));
        const SettingsStore store(true, FakeFolders);
        QVERIFY(store.SaveSettings(SavedSettings{false, true, 3, 6.0, "/"}));
        // Still a link after the save, so the new text went into the target. Writing a new file
        // over the name would have cut the link and left the target with its old content.
        QVERIFY(QFileInfo(file).isSymLink());
        QCOMPARE(KeyStoreValue(), Padded("KS36.0000000000") + "/");

        // The same link as planted by someone else.
        const std::string root = QFile::encodeName(ConfigFile("")).toStdString();
        const std::string path = QFile::encodeName(file).toStdString();
        // Passing a user id one higher than the real one makes the test's own link look like
        // someone else's. This way the ownership rule is checked without root or a second account;
        // the call below with the true id finds no problem with the same link.
        const std::optional<std::string> problem = SettingsFileProblem(root, path, ::geteuid() + 1);
        QVERIFY(problem.has_value());
        QCOMPARE(QString::fromStdString(*problem), file + " is a link owned by another user");
        QVERIFY(!SettingsFileProblem(root, path, ::geteuid()).has_value());

        // Run as root, a link of one's own to another user's file is not
        // followed either: the file would become root's.
        if (::geteuid() == 0) {
            const unsigned int nobody = 65534;
            const std::string targetPath = QFile::encodeName(target).toStdString();
            QCOMPARE(::chown(targetPath.c_str(), nobody, nobody), 0);
            std::string reason;
            QVERIFY(!store.SaveSettings(SavedSettings{}, &reason));
            QCOMPARE(QString::fromStdString(reason), file + " is a link to what another user owns");
            struct stat owner {};
            QCOMPARE(::stat(targetPath.c_str(), &owner), 0);
            // A save that replaced the file instead of writing into it would have left root as the
            // owner, so the owner is checked as well as the content.
            QCOMPARE(owner.st_uid, nobody);
            QCOMPARE(KeyStoreValue(), Padded("KS36.0000000000") + "/");
            // Gives the target back, so that in the next block the owner of the link is the only
            // thing wrong.
            QCOMPARE(::chown(targetPath.c_str(), 0, 0), 0);
        }

        if (::geteuid() == 0) {
            // Run as root, the link of a user is not followed.
            const unsigned int nobody = 65534;
            // lchown changes the link itself; chown would follow it and change the target, which
            // is the case tested above.
            QCOMPARE(::lchown(path.c_str(), nobody, nobody), 0);
            std::string reason;
            QVERIFY(!store.SaveSettings(SavedSettings{}, &reason));
            QCOMPARE(QString::fromStdString(reason), file + " is a link owned by another user");
            QCOMPARE(KeyStoreValue(), Padded("KS36.0000000000") + "/");
            // Nor is the window's memory written through it.
            WindowMemory memory;
            memory.recentFiles = Paths{"/home/rider/a.gpx"};
            QVERIFY(!store.SaveWindowMemory(memory));
            WindowMemory read;
            store.LoadWindowMemory(read);
            QVERIFY(read.recentFiles.isEmpty());
        }
        // Removed before the test ends, because init() would otherwise clear the next test's
        // settings through this link.
        QVERIFY(QFile::remove(file));
        QVERIFY(QFile::remove(target));
    }

    void theWindowsMemoryGoesBesideTheValue()
    {
        for (const bool keyStore : {true, false}) {
            // Qt Test calls init() once for the whole function, so the second round of the loop
            // has to empty the stores itself.
            init();
            const SettingsStore store(keyStore, FakeFolders);
            SavedSettings settings{false, true, 3, 6.0, "/home/rider/rides/"};
            store.SaveSettings(settings);
            WindowMemory memory;
            // The length is given because the bytes include a zero: without it the constructor
            // would stop there and keep 4 of the 6.
            memory.geometry = QByteArray("\x01\xd9\xd0\xcb\x00\x03", 6);
            memory.panes = QByteArray("panes");
            memory.recentFiles = Paths{"/home/rider/rides/b.fit", "/home/rider/rides/a.gpx"};
            memory.smoothingSeconds = 30;
            memory.profileShown = true;
            memory.hiddenColumns = QStringList{"maxhr", "descent"};
            memory.profileChannel = "cadence";
            // Not UTF-8: the folder keeps its bytes.
            memory.saveFolder = QByteArray("/home/rider/r\xe9sultats/");
            store.SaveWindowMemory(memory);

            // The settings value is as it always was, and reads as before.
            const QString value = keyStore ? KeyStoreValue() : ProfileStoreValue();
            QCOMPARE(value, Padded("KS36.0000000000") + "/home/rider/rides");
            SavedSettings read;
            // The start folder is empty, so the folder found in loadPath can only have come from
            // the store.
            store.LoadSettings(read, "");
            QCOMPARE(read.decimalPlaces, 3);
            QCOMPARE(read.loadPath, std::string("/home/rider/rides"));
            WindowMemory back;
            store.LoadWindowMemory(back);
            QCOMPARE(back.geometry, memory.geometry);
            QCOMPARE(back.panes, memory.panes);
            QCOMPARE(back.recentFiles, memory.recentFiles);
            QCOMPARE(back.smoothingSeconds, 30);
            QVERIFY(back.profileShown);
            QCOMPARE(back.hiddenColumns, memory.hiddenColumns);
            QCOMPARE(back.profileChannel, QString("cadence"));
            QCOMPARE(back.saveFolder, memory.saveFolder);
            // A window that saved nothing leaves the folder of an earlier save.
            WindowMemory later;
            // An empty saveFolder means there is nothing to store, not that the stored folder
            // should be erased.
            store.SaveWindowMemory(later);
            WindowMemory again;
            store.LoadWindowMemory(again);
            QCOMPARE(again.saveFolder, memory.saveFolder);
        }
    }

    void aMissingOrOddMemoryKeepsTheDefaults()
    {
        const SettingsStore store(true, FakeFolders);
        WindowMemory none;
        store.LoadWindowMemory(none);
        QVERIFY(none.geometry.isEmpty());
        QVERIFY(none.recentFiles.isEmpty());
        QCOMPARE(none.smoothingSeconds, 15);
        QVERIFY(!none.profileShown);
        QCOMPARE(none.hiddenColumns, (QStringList{"points", "measured"})); // shown only when asked for
        QCOMPARE(none.profileChannel, QString("power"));
        QVERIFY(none.saveFolder.isEmpty());

        QSettings raw(QSettings::NativeFormat, QSettings::UserScope, "Halvane", "Drovik");
        raw.setValue("ProfileSmoothing", 7); // not one of the choices
        QStringList many;
        // 14 entries, of which the last two repeat 0 and 1, make 12 different paths. Dropping
        // repeats and stopping at ten leaves 0 to 9, in their order.
        for (int i = 0; i < 14; ++i) {
            many << QString("/home/rider/%1.gpx").arg(i % 12);
        }
        raw.setValue("RecentFiles", many);
        raw.setValue("HiddenColumns", QStringList{"hr", "speed", "hr", "ascent"});
        raw.setValue("ProfileChannel", "altitude");
        raw.setValue("SaveFolder", QString::fromLatin1(QByteArray("rides/").toBase64())); // not a full path
        raw.sync();
        WindowMemory odd;
        store.LoadWindowMemory(odd);
        QCOMPARE(odd.smoothingSeconds, 15);
        // Known names, once each, and the columns an earlier version did not
        // offer as they are at first.
        QCOMPARE(odd.hiddenColumns, (QStringList{"hr", "ascent", "points", "measured"}));
        QCOMPARE(odd.profileChannel, QString("power"));
        QVERIFY(odd.saveFolder.isEmpty());
        // A list of texts, as earlier versions stored it, read as their bytes.
        QCOMPARE(odd.recentFiles.size(), 10); // once each, the first ten
        QCOMPARE(odd.recentFiles.front(), QByteArray("/home/rider/0.gpx"));
    }

    void recentFilesKeepTheBytesOfTheirPaths()
    {
        for (const bool keyStore : {true, false}) {
            init();
            const SettingsStore store(keyStore, FakeFolders);
            WindowMemory memory;
            // The first path holds a lone \xe9, which is not valid UTF-8, and the second is valid
            // UTF-8. A trip through a QString decoded as UTF-8 would damage the first, and the
            // file could no longer be opened by that path.
            memory.recentFiles = Paths{"/home/rider/caf\xe9.gpx", "/home/rider/\xc3\xa9t\xc3\xa9.fit"};
            QVERIFY(store.SaveWindowMemory(memory));
            WindowMemory back;
            store.LoadWindowMemory(back);
            QCOMPARE(back.recentFiles, memory.recentFiles);
        }
        // An entry that is not base64 is passed over.
        QSettings raw(QSettings::NativeFormat, QSettings::UserScope, "Halvane", "Drovik");
        // The star is outside the base64 alphabet. QByteArray::fromBase64 skips such characters by
        // default and would still yield bytes, so the entry is passed over only if decoding is
        // strict. The good entry after it must survive.
        raw.setValue("RecentPaths", QStringList{"L2Eu*Z3B4", QString::fromLatin1(QByteArray("/b.gpx").toBase64())});
        raw.sync();
        const SettingsStore store(true, FakeFolders);
        WindowMemory read;
        store.LoadWindowMemory(read);
        QCOMPARE(read.recentFiles, Paths{"/b.gpx"});
    }

    void columnsAddedSinceTheChoiceWasStoredTakeTheirFirstChoice()
    {
        for (const bool keyStore : {true, false}) {
            init();
            const SettingsStore store(keyStore, FakeFolders);
            // An earlier version stored what it hid of its six columns, and
            // no list of the columns it knew.
            {
                QSettings raw = keyStore ? QSettings(QSettings::NativeFormat, QSettings::UserScope, "Halvane", "Drovik")
                                         : QSettings(QSettings::IniFormat, QSettings::UserScope,
                                                     "Software/Halvane/Drovik", "Drovik");
                raw.setValue(keyStore ? "HiddenColumns" : "Window/HiddenColumns", QStringList{"maxhr"});
                raw.sync();
            }
            WindowMemory upgraded;
            store.LoadWindowMemory(upgraded);
            QCOMPARE(upgraded.hiddenColumns, (QStringList{"maxhr", "points", "measured"})); // "elapsed" shown

            // Once this version stored the choice, a column shown is shown,
            // also when nothing at all is hidden.
            WindowMemory shown;
            // A new WindowMemory already hides "points" and "measured", so the list has to be
            // emptied to mean that nothing is hidden.
            shown.hiddenColumns.clear();
            QVERIFY(store.SaveWindowMemory(shown));
            WindowMemory back;
            store.LoadWindowMemory(back);
            // An empty stored choice must stay distinct from a missing one: treating it as missing
            // would bring back the two default hidden columns.
            QVERIFY(back.hiddenColumns.isEmpty());
            shown.hiddenColumns = QStringList{"elapsed"};
            QVERIFY(store.SaveWindowMemory(shown));
            store.LoadWindowMemory(back);
            QCOMPARE(back.hiddenColumns, QStringList{"elapsed"});
        }
    }

    void theLapFiguresAreKeptBesideTheValue()
    {
        for (const bool keyStore : {true, false}) {
            init();
            const SettingsStore store(keyStore, FakeFolders);
            SavedSettings chosen{false, true, 4, 12.5, "/home/rider/rides/"};
            chosen.lapFigures = LapFigures::Points;
            store.SaveSettings(chosen);
            QCOMPARE(keyStore ? KeyStoreValue() : ProfileStoreValue(), QString("KS412.5000000000    /home/rider/rides"));
            QSettings stored = keyStore
                                   ? QSettings(QSettings::NativeFormat, QSettings::UserScope, "Halvane", "Drovik")
                                   : QSettings(QSettings::IniFormat, QSettings::UserScope, "Software/Halvane/Drovik",
                                               "Drovik");
            const QString key = keyStore ? QStringLiteral("LapFigures") : QStringLiteral("Pathnames/LapFigures");
            QCOMPARE(stored.value(key).toString(), QString("points"));
            SavedSettings loaded;
            store.LoadSettings(loaded, "/home/rider/start");
            QCOMPARE(loaded.lapFigures, LapFigures::Points);

            // A store without the key, or with a text that is neither, keeps the default.
            for (const char* odd : {"", "Points", "laps"}) {
                // The empty string stands for a store without the key, so this round removes it;
                // the other two leave a text there that is not accepted, "Points" for its capital
                // alone.
                if (*odd == '\0') {
                    stored.remove(key);
                } else {
                    stored.setValue(key, QString::fromLatin1(odd));
                }
                stored.sync();
                SavedSettings other;
                store.LoadSettings(other, "/home/rider/start");
                QCOMPARE(other.lapFigures, LapFigures::Device);
            }
        }
    }

    void aRecentFileGoesFirstOnceAndTheListStopsAtTen()
    {
        Paths files;
        for (int i = 0; i < 12; ++i) {
            // Each call returns a new list with the entry in front. After 0 to 11 the list runs
            // from 11 down to 2; 0 and 1 fell off the end.
            files = WithRecentFile(files, QByteArray::number(i));
        }
        QCOMPARE(files.size(), 10);
        QCOMPARE(files.front(), QByteArray("11"));
        QCOMPARE(files.back(), QByteArray("2"));
        // "5" is already in the list, so it moves to the front and the size stays at ten; nothing
        // is pushed out.
        files = WithRecentFile(files, "5");
        QCOMPARE(files.size(), 10);
        QCOMPARE(files.front(), QString("5"));
        QCOMPARE(files.count("5"), 1);
    }

    void twoWindowsKeepTheRecentFilesOfBoth()
    {
        for (const bool keyStore : {true, false}) {
            init();
            const SettingsStore store(keyStore, FakeFolders);
            WindowMemory start;
            store.LoadWindowMemory(start);
            // Both start from the same list; the second ends first.
            WindowMemory first = start;
            WindowMemory second = start;
            first.recentFiles = Paths{"/r/a.gpx", "/r/shared.fit"};
            second.recentFiles = Paths{"/r/b.tcx", "/r/shared.fit", "/r/c.gpx"};
            // The second window saves first, so the first one's save meets a list it never loaded.
            // It must merge and not overwrite: its own entries come first, a and shared, then the
            // stored ones it lacks, b and c, with shared kept once.
            QVERIFY(store.SaveWindowMemory(second));
            QVERIFY(store.SaveWindowMemory(first));
            WindowMemory read;
            store.LoadWindowMemory(read);
            QCOMPARE(read.recentFiles, (Paths{"/r/a.gpx", "/r/shared.fit", "/r/b.tcx", "/r/c.gpx"}));
        }
        Paths many;
        Paths others;
        for (int i = 0; i < 8; ++i) {
            many.append(QByteArray::number(i));
            others.append(QByteArray::number(20 - i));
        }
        // The first list has 0 to 7 and the second 20 down to 13, with nothing in common. The
        // first is kept whole and fills 8 of the 10 places, so just 20 and 19 follow from the
        // second.
        const Paths merged = MergedRecentFiles(many, others);
        QCOMPARE(merged.size(), maxRecentFiles);
        QCOMPARE(merged.mid(0, 8), many);
        QCOMPARE(merged.mid(8), (Paths{"20", "19"}));
    }

    void aSettingsFileOverOneMegabyteIsNeitherReadNorWritten()
    {
        for (const bool keyStore : {true, false}) {
            init();
            const SettingsStore store(keyStore, FakeFolders);
            QVERIFY(store.SaveSettings(SavedSettings{false, true, 3, 6.0, "/"}));
            WindowMemory memory;
            memory.recentFiles = Paths{"/r/a.gpx"};
            QVERIFY(store.SaveWindowMemory(memory));
            const QString file = ConfigFile(keyStore ? "Halvane/Drovik.conf" : "Software/Halvane/Drovik/Drovik.ini");
            QVERIFY(QFileInfo::exists(file));
            QVERIFY(!store.TooLargeStore().has_value());
            {
                QFile grown(file);
                QVERIFY(grown.open(QIODevice::Append));
                // The padding alone is 1024 * 1024 bytes, so the file is over the limit whatever
                // it held before. It goes in a section of its own, which leaves the earlier
                // settings intact in the file: if they were read, the load below would return 3
                // decimals.
                grown.write("\n[Padding]\nx=" + QByteArray(1024 * 1024, 'x') + "\n");
            }
            const QString message = file + " is larger than 1 MB and is not read";
            QCOMPARE(QString::fromStdString(store.TooLargeStore().value_or("")), message);
            SavedSettings read;
            store.LoadSettings(read, "/home/rider/start");
            QCOMPARE(read.decimalPlaces, SavedSettings{}.decimalPlaces);
            QCOMPARE(read.useMiles, SavedSettings{}.useMiles);
            WindowMemory back;
            store.LoadWindowMemory(back);
            QVERIFY(back.recentFiles.isEmpty());
            // Taken before the two refused saves; an equal size afterwards shows that neither of
            // them wrote or truncated the file.
            const qint64 size = QFileInfo(file).size();
            std::string reason;
            QVERIFY(!store.SaveSettings(SavedSettings{}, &reason));
            QCOMPARE(QString::fromStdString(reason), message);
            QVERIFY(!store.SaveWindowMemory(memory));
            QCOMPARE(QFileInfo(file).size(), size);
            // Deletes the oversized file, so the next round and the next test start from one of
            // normal size.
            QVERIFY(QFile::remove(file));
        }
    }

    void aFolderOf235CharactersStillFits()
    {
        // The longest folder that fits: 20 characters of options plus 235 make exactly 255.
        const std::string folder = longFolder.substr(0, 235);
        const SettingsStore store(true, FakeFolders);
        store.SaveSettings(SavedSettings{true, false, 2, 1.0, folder});
        QCOMPARE(KeyStoreValue().size(), qsizetype(255));
        SavedSettings loaded;
        // The start folder is "/", so a stored folder that was refused on loading would show up as
        // "/" and not as the long path.
        store.LoadSettings(loaded, "/");
        QCOMPARE(loaded.loadPath, folder);
    }
};

int main(int argc, char** argv)
{
    // Every store of this run lives in a folder of its own, set before the
    // first settings object reads where the configuration folder is.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QCoreApplication application(argc, argv);
    SettingsStoreTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "settings_store_test.moc"
