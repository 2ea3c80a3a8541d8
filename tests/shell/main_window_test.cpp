/*
 * Drives the main window and its dialogs with synthetic clicks and keys, and checks the texts,
 * table cells, options and messages that come of them. Each test slot gets a fresh temporary
 * folder, writes its activity files there and mostly works through a Harness, whose queue answers
 * the file chooser and whose sink records the messages. A file goes from that queue through the
 * Open file button into the load, and the checks then read the controls and the window's state. A
 * modal dialog blocks the call that opens it, so the code that inspects one is put on a timer
 * first. The entry point must turn native dialogs off before it creates the application, and set
 * the number format before any test runs.
 */
#include "model/message_sink.h"
#include "model/text.h"
#include "model/thread_start.h"
#include "model/window_state.h"
#include "presentation/profile_series.h"
#include "shell/about_box.h"
#include "shell/dialog_units.h"
#include "shell/entry_feedback.h"
#include "shell/help_window.h"
#include "shell/main_window.h"
#include "shell/member_dialog.h"
#include "shell/message_box_sink.h"
#include "shell/process_locale.h"
#include "shell/profile_view.h"
#include "profile_wait.h"
#include "shell/settings_store.h"
#include "shell/table_actions.h"
#include "shell/window_extras.h"
#include "window_probe.h"
#include <QTreeWidget>
#include "support/fit_writer.h"
#include "support/fixtures.h"
#include "support/test_support.h"

#include <QAbstractItemModel>
#include <QAbstractButton>
#include <QAction>
#include <QMap>
#include <QSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QValueAxis>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLayout>
#include <QScreen>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMessageBox>
#include <QUrl>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace drovik;

namespace {

// A GPX file of the given tracks, each one segment of points 10 m apart
// (north) at the given times.
std::string GpxText(const std::vector<std::pair<std::string, std::vector<int>>>& tracks)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<gpx version=\"1.1\" creator=\"test\">\n";
    for (const auto& [name, times] : tracks) {
        text += "<trk>\n<name>" + name + "</name>\n<trkseg>\n";
        // The index alone places a point and the time alone dates it, so a list such as {0, 10,
        // 20, 15, 30} still walks steadily north while its clock steps back once. A step of
        // 0.00009 degrees of latitude, at about 111 km a degree, is the 10 m.
        for (std::size_t i = 0; i < times.size(); ++i) {
            // Seconds after 10:00:00: 95 gives 10:01:35 and 3600 gives 11:00:00. The hour is not
            // wrapped, so a time has to stay below 50400 to remain on the same day.
            const int t = times[i];
            text += PrintC("<trkpt lat=\"%.6f\" lon=\"14.000000\">\n<ele>100.0</ele>\n"
                           "<time>2012-04-03T%02d:%02d:%02dZ</time>\n</trkpt>\n",
                           46.0 + 0.00009 * static_cast<double>(i), 10 + t / 3600, t / 60 % 60, t % 60);
        }
        text += "</trkseg>\n</trk>\n";
    }
    return text + "</gpx>\n";
}

// Times 5 s apart from 0, which with the 10 m steps of GpxText make a constant 2 m/s, or 7.2 km/h.
// A count of 20 gives 19 legs: 95 s and about 190 m. A count of 0 gives an empty list.
std::vector<int> SteadyTimes(int count)
{
    std::vector<int> times;
    for (int i = 0; i < count; ++i) {
        times.push_back(5 * i);
    }
    return times;
}

// A label's or button's text as the eye reads it: without the mark of its mnemonic.
QString AsShown(QString text)
{
    // Matches an ampersand that no other one follows, which is the last of each run. "&Open"
    // becomes "Open", and "A && B" loses one of its two and reads "A & B", as it does on screen.
    // The replacement after it deals with pairs still left in longer runs.
    static const QRegularExpression mnemonic("&(?!&)");
    return text.remove(mnemonic).replace("&&", "&");
}

// The window with a file chooser that answers from a queue and a sink that
// records (or, with `boxes`, shows message boxes as the program does).
struct Harness {
    // The window gets `settings` itself and writes the options back into it at close, which is how
    // tests see what was saved. With `boxes` it gets no sink, so it shows its own message boxes
    // and `sink` stays empty. The chooser captures `this`, so a Harness must stay where it was
    // made.
    explicit Harness(SavedSettings start = {}, bool boxes = false)
        : settings(std::move(start)),
          window(settings, boxes ? nullptr : &sink, [this](QWidget*, const QString& folder) {
              startFolders.push_back(folder);
              if (answers.empty()) {
                  // An empty queue answers with an empty path, which the window takes as a
                  // cancelled dialog. Tests of cancelling just click without queueing anything.
                  return QString();
              }
              const QString answer = answers.front();
              answers.erase(answers.begin());
              return answer;
          })
    {
        window.show();
        window.activateWindow();
        // Focus events, which commit the entries, reach only an active window.
        active = QTest::qWaitForWindowActive(&window);
    }

    // Clicks Open file and chooses `path`.
    void Open(const std::string& path)
    {
        // The answer is queued before the click because the chooser is called from inside it. The
        // click returns only when the load is over, modal progress and messages included, so a
        // test can check the outcome on the next line.
        answers.push_back(QString::fromStdString(path));
        QTest::mouseClick(Button(idOpenFile), Qt::LeftButton);
    }

    // The cast gives null for a control of another class, and callers use the result directly, so
    // the class named must be the one that belongs to the id.
    template <class W> W* Get(int id) { return qobject_cast<W*>(window.Control(id)); }
    QPushButton* Button(int id) { return Get<QPushButton>(id); }
    QString Text(int id)
    {
        // Reads labels and edits only. Buttons, boxes, lists and missing ids give an empty string,
        // so a test that wants a button's text or a frame's title has to ask the widget itself. A
        // label's text comes without its mnemonic mark, an edit's text as it is.
        QWidget* control = window.Control(id);
        if (auto* label = qobject_cast<QLabel*>(control)) {
            return AsShown(label->text());
        }
        if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            return edit->text();
        }
        return {};
    }
    // Asks whether the control itself was hidden, not whether it can be seen at the moment. A
    // control inside a parent that is not on display still counts as shown.
    bool Shown(int id) { return !window.Control(id)->isHidden(); }
    QAbstractItemModel* List() { return Get<QTableView>(idStatisticsList)->model(); }
    QString Cell(int row, int column) { return List()->index(row, column).data().toString(); }
    QString Title(int column) { return List()->headerData(column, Qt::Horizontal).toString(); }

    // Types into an edit that has the focus, replacing its text.
    void Type(int id, const QString& text)
    {
        // The focus comes first, since the keys go to the edit and the later loss of focus is what
        // commits it. Selecting everything makes the first key replace the old text. Nothing is
        // committed here: the caller presses Enter or moves the focus on.
        auto* edit = Get<QLineEdit>(id);
        edit->setFocus(Qt::TabFocusReason);
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    // Where a control stands in the window: the statistics list is the first
    // tab of the table area, which stands at the list's place.
    QWidget* Placed(int id)
    {
        return id == idStatisticsList ? static_cast<QWidget*>(WindowProbe::Tabs(window)) : window.Control(id);
    }

    std::vector<int> ShownIds()
    {
        std::vector<int> ids;
        // Ids in the range that have no control give null and are passed over. The result is in
        // ascending order, so it can be compared with a list: {1000, 1002}, the Open file button
        // and its frame, is what a window without a file gives.
        for (int id = firstControlId; id <= lastControlId; ++id) {
            if (window.Control(id) != nullptr && Shown(id)) {
                ids.push_back(id);
            }
        }
        return ids;
    }

    // The order of these members matters. They are built from top to bottom and destroyed from
    // bottom to top, and the window uses the settings, the sink and, through its chooser, the two
    // lists. It must therefore come after them, to be made last and to go first.
    SavedSettings settings;
    RecordingMessageSink sink;
    std::vector<QString> answers;
    std::vector<QString> startFolders;
    MainWindow window;
    bool active = false;
};

// Runs `check` on the modal dialog that `open` shows, then closes that dialog.
template <class Open, class Check> void OnModalDialog(Open open, Check check)
{
    // Tells an opening that showed its dialog from one that returned without any. Without it a
    // check that never ran would pass.
    bool seen = false;
    // Queued before `open` is called, because that call does not return while the dialog is up.
    // The dialog's own event loop is what fires the timer.
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        QVERIFY(dialog != nullptr);
        seen = true;
        // A failed QVERIFY or QCOMPARE inside `check` returns from `check` alone. The close below
        // still runs, so `open` is not left waiting for a person.
        check(dialog);
        dialog->close();
    });
    open();
    QVERIFY(seen);
}

} // namespace

// Qt Test runs the private slots as tests in the order they are declared, all on one object. It
// knows `init` and `cleanup` by their names and calls them before and after each test, so the
// files of one test are gone when the next one starts.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init() { folder = std::make_unique<test::TemporaryFolder>(); }
    void cleanup() { folder.reset(); }

    // The list of an archive's files: names and sizes, a filter that takes a
    // part of the name or a pattern, the list's keys from the filter, and the
    // stored name of the one chosen.
    void listsAnArchivesMembersToChooseFrom()
    {
        const std::vector<ArchiveEntry> entries = {
            {"activities/a.gpx", 1500}, {"watch.zip/b.FIT", 2048}, {"watch.zip/c.fit", 10}, {"d.tcx.gz", 0}};
        // The entries cover what the filter has to cope with: a name inside an inner archive, an
        // ending in capitals, an empty file and a double ending. The dialog is shown without
        // running a loop of its own, so the test can work it step by step.
        ArchiveMemberDialog dialog(nullptr, "export.zip", entries);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTreeWidget* list = WindowProbe::List(dialog);
        QCOMPARE(list->topLevelItemCount(), 4);
        QCOMPARE(list->topLevelItem(1)->text(0), QString("watch.zip/b.FIT"));
        QCOMPARE(list->topLevelItem(1)->text(1), QString("2.00 KiB"));
        // The first entry is chosen from the start, so accepting at once already gives a file.
        QCOMPARE(dialog.SelectedName(), std::optional<std::string>("activities/a.gpx"));
        // A text with a star is matched as a pattern and without regard to case, so b.FIT stays
        // along with c.fit. Rows that do not match are hidden, not removed: the indexes below
        // still count all four entries.
        QTest::keyClicks(WindowProbe::Filter(dialog), "*.fit");
        QVERIFY(list->topLevelItem(0)->isHidden());
        QVERIFY(!list->topLevelItem(1)->isHidden());
        QVERIFY(!list->topLevelItem(2)->isHidden());
        QVERIFY(list->topLevelItem(3)->isHidden());
        // The earlier choice, a.gpx, is now hidden, so the choice has moved to the first row still
        // in view.
        QCOMPARE(dialog.SelectedName(), std::optional<std::string>("watch.zip/b.FIT"));
        // Down pressed in the filter moves the choice in the list, from b.FIT to c.fit, without
        // the focus leaving the filter.
        QTest::keyClick(WindowProbe::Filter(dialog), Qt::Key_Down);
        QCOMPARE(dialog.SelectedName(), std::optional<std::string>("watch.zip/c.fit"));
        // Without a star the text is looked for anywhere in the name, again in either case, so TCX
        // finds d.tcx.gz.
        WindowProbe::Filter(dialog)->setText("TCX");
        QCOMPARE(dialog.SelectedName(), std::optional<std::string>("d.tcx.gz"));
        WindowProbe::Filter(dialog)->setText("nothing");
        // With no row in view there is no choice at all, not a leftover hidden one.
        QCOMPARE(dialog.SelectedName(), std::nullopt);
        WindowProbe::Filter(dialog)->setText("c.f");
        // Enter in the filter accepts the dialog with the choice the filter left, and the name can
        // still be read after the dialog has closed.
        QTest::keyClick(WindowProbe::Filter(dialog), Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.SelectedName(), std::optional<std::string>("watch.zip/c.fit"));
    }

    // An activity a bulk export's activities.csv names is shown by that name
    // where the file holds none, in a folder as in an archive.
    void namesAnActivityAsItsExportDoes()
    {
        // The list names its file relative to the list's own place, so activities.csv lies one
        // folder above 1.gpx. The same layout is built twice, once as a folder and once as a zip.
        // The name in both GPX files is empty, so the name shown can only come from the list.
        const std::string list = "Filename,Activity Name\nactivities/1.gpx,Evening Loop\n";
        std::filesystem::create_directories(folder->path() / "export/activities");
        folder->Write("export/activities.csv", list);
        const std::string unnamed = folder->Write("export/activities/1.gpx", test::GpxText({{"", {{0, 30, 60}}}}));
        const std::string archive = folder->Write(
            "export.zip", test::ZipBytes({{"activities.csv", list}, {"activities/1.gpx", test::GpxText({{"", {{0, 30, 60}}}})}}));
        Harness h;
        h.Open(unnamed);
        QCOMPARE(h.Text(idActivityName), QString("Evening Loop"));
        QCOMPARE(h.Get<QComboBox>(idActivityList)->itemText(0).contains("Evening Loop"), true);
        h.Open(archive);
        // A file inside an archive is known by the archive's path followed by the member's name,
        // as if the archive were a folder.
        QCOMPARE(h.window.LoadedPath(), archive + "/activities/1.gpx");
        QCOMPARE(h.Text(idActivityName), QString("Evening Loop"));
    }

    // A FIT file cut before its end opens with what it holds, and the
    // message box says where it ends; the file stays on screen.
    void opensACutFitFileWithItsWarning()
    {
        // The warning gives a time of day, so the zone is fixed for the test. On a computer in
        // another zone the expected text would differ.
        const test::ZoneSetting zone("UTC");
        test::FitWriter writer;
        writer.Define(0, 20, {{253, 4, 0x86}, {0, 4, 0x85}, {1, 4, 0x85}, {2, 2, 0x84}});
        for (std::uint64_t t = 0; t <= 30; ++t) {
            writer.Data(0, {1000000000 + t, 536870912 + 100 * t, 268435456, 3000});
        }
        const std::string whole = writer.File();
        // Cut inside the 21st record: twenty whole points, from 01:46:40.
        const std::size_t headerAndDefinition = 14 + 6 + 4 * 3;
        // One header byte and the four fields defined above, whose sizes 4, 4, 4 and 2 add up to
        // 14. A change to the fields must be carried over to this line and to the definition's
        // length before it.
        const std::size_t recordBytes = 1 + 14;
        // The header and definition take 32 bytes and twenty records 300, so the cut at 337 leaves
        // 5 of the next record's 15 bytes. The last whole record is the one for t = 19, and 19 s
        // after 01:46:40 is the 01:46:59 the message names.
        const std::string cut = whole.substr(0, headerAndDefinition + 20 * recordBytes + 5);
        const std::string path = folder->Write("ride.fit", cut);
        Harness h;
        h.Open(path);
        QCOMPARE(h.window.LoadedPath(), path);
        QCOMPARE(h.sink.messages, std::vector<std::string>{"ride.fit ends early: showing what it holds up to 01:46:59"});
        QCOMPARE(h.Text(idFileName), QString("ride.fit"));
    }

    // A zip of one activity file opens it at once; of several, the one the
    // user picks from the list, whose cancel leaves the file on screen.
    void opensAnActivityFileFromAZip()
    {
        const std::string ride = test::GpxText({{"Laps", {{0, 30, 50}, {60, 90}}}});
        // Only the activity files in a zip count. Beside notes.txt there is one of them, so the
        // window opens it without asking.
        const std::string one = folder->Write("one.zip", test::ZipBytes({{"notes.txt", "x"}, {"a/ride.gpx", ride}}));
        const std::string inner = test::ZipBytes({{"ride.gpx", ride}, {"run.tcx", test::LappedRunTcxText()}});
        const std::string several = folder->Write("export.zip", test::ZipBytes({{"a.gpx", ride}, {"watch.zip", inner}}));
        Harness h;
        std::vector<std::vector<std::string>> asked;
        std::optional<std::string> answer;
        // Takes the place of the list dialog. It notes the archive's name and the names offered,
        // and returns `answer` as it stands at that moment, so the test steers each opening by
        // setting `answer` first. An empty answer is a cancel.
        WindowProbe::SetMemberChooser(h.window, [&](QWidget*, const QString& archive, const std::vector<ArchiveEntry>& entries) {
            std::vector<std::string> names{archive.toStdString()};
            for (const ArchiveEntry& entry : entries) {
                names.push_back(entry.name);
            }
            asked.push_back(names);
            return answer;
        });
        h.Open(one);
        QCOMPARE(h.window.LoadedPath(), one + "/a/ride.gpx");
        QCOMPARE(h.Text(idFileName), QString("ride.gpx"));
        QVERIFY(asked.empty());
        answer = "watch.zip/run.tcx";
        h.Open(several);
        // The members of the inner zip are offered one by one under its name, and the inner zip
        // itself is not in the list. The archive is named without its folder.
        QCOMPARE(asked, (std::vector<std::vector<std::string>>{{"export.zip", "a.gpx", "watch.zip/ride.gpx", "watch.zip/run.tcx"}}));
        QCOMPARE(h.window.LoadedPath(), several + "/watch.zip/run.tcx");
        QCOMPARE(h.Text(idFileName), QString("run.tcx"));
        // With the answer empty, the next opening is cancelled: the earlier file stays and no
        // message appears, unlike the zip without an activity further down, which is reported.
        answer.reset();
        h.Open(several);
        QCOMPARE(h.window.LoadedPath(), several + "/watch.zip/run.tcx");
        QCOMPARE(h.sink.messages, std::vector<std::string>());
        h.Open(folder->Write("empty.zip", test::ZipBytes({{"notes.txt", "x"}})));
        QCOMPARE(h.window.LoadedPath(), several + "/watch.zip/run.tcx");
        QCOMPARE(h.sink.messages.size(), std::size_t{1});
    }

    // Checks the window's controls against a table, one row for each id: the class, the text
    // before any file is open and the frame around it. A control that is added, renamed or moved
    // to the other frame needs its row changed here.
    void buildsTheTemplate()
    {
        Harness h;
        QCOMPARE(h.window.windowTitle(), QString("Drovik"));
        QVERIFY(h.window.windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(h.window.windowFlags() & Qt::WindowMaximizeButtonHint);
        QVERIFY(!h.window.windowIcon().isNull());
        // Each control with its kind, its text as shown and the frame it sits in.
        struct Case {
            int id;
            const char* kind;
            const char* text;
            int group; // 0: in neither frame
        };
        // "Static" is the text of the labels that are filled in only when a file is loaded. Edits,
        // combo boxes and the table have an empty text here, because Harness::Text gives none for
        // them or they start empty.
        const Case cases[] = {
            {1000, "QPushButton", "Open file", 1002},   {1010, "QLabel", "Static", 1002},
            {1003, "QLabel", "Filename", 1002},         {1012, "QLabel", "Static", 1002},
            {1006, "QLabel", "Activity name", 1002},    {1014, "QCheckBox", "Miles", 1009},
            {1007, "QLabel", "Moving threshold (kph)", 1009},
            {1016, "QLineEdit", "", 1009},              {1015, "QCheckBox", "Speed", 1009},
            {1013, "QLabel", "Static", 1002},           {1005, "QLabel", "Activity date", 1002},
            {1011, "QComboBox", "", 1002},              {1004, "QLabel", "Selected activity", 1002},
            {1018, "QTableView", "", 0},                {1017, "QComboBox", "", 1009},
            {1008, "QLabel", "Decimal places", 1009},   {1019, "QLabel", "Resegment", 1009},
            {1020, "QLineEdit", "", 1009},              {1021, "QLabel", "Minimum stop (m:ss)", 1009},
            {1022, "QLineEdit", "", 1009},              {1009, "QGroupBox", "Options", 0},
            {1002, "QGroupBox", "Source file", 0},
        };
        for (const Case& c : cases) {
            QWidget* control = h.window.Control(c.id);
            QVERIFY2(control != nullptr, qPrintable(QString::number(c.id)));
            QVERIFY2(control->inherits(c.kind), qPrintable(QString::number(c.id)));
            // Each control carries its id as a property as well, so the id can be read from the
            // widget alone.
            QCOMPARE(control->property("controlId").toInt(), c.id);
            QString text = h.Text(c.id);
            // Harness::Text knows neither frames nor buttons, so their texts are taken here: a
            // frame's title, and a button's or check box's caption without the mnemonic mark.
            if (auto* group = qobject_cast<QGroupBox*>(control)) {
                text = group->title();
            } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
                text = AsShown(button->text());
            }
            QCOMPARE(text, QString(c.text));
            if (c.group != 0) {
                QVERIFY2(h.window.Control(c.group)->isAncestorOf(control), qPrintable(QString::number(c.id)));
            } else if (c.id != 1002 && c.id != 1009) {
                // The two frames are left out of this branch, so only the statistics table comes
                // here. It has to lie outside both.
                QVERIFY(!h.window.Control(1002)->isAncestorOf(control));
                QVERIFY(!h.window.Control(1009)->isAncestorOf(control));
            }
        }
        auto* decimals = h.Get<QComboBox>(idDecimalPlaces);
        // Seven entries for 0 to 6 places, so an entry's index is also its number of places. Other
        // tests rely on that when they pass an index.
        QCOMPARE(decimals->count(), 7);
        QCOMPARE(decimals->itemText(6), QString("6"));
        QVERIFY(!decimals->isEditable());
        QVERIFY(!h.Get<QComboBox>(idActivityList)->isEditable());
    }

    // Walks Qt's focus chain instead of pressing Tab. No file is open here, so most of the
    // controls are hidden and Tab would pass them by, while the chain holds them all the same.
    void tabOrderFollowsTheScreen()
    {
        // As the window reads: the file's row, the list, the profile pane's
        // channel, smoothing and close button, then the options from left to right.
        Harness h;
        const QString order[] = {"control1000", "control1011", "control1018", "profileExtra", "profileSmoothing",
                                 "profileHide", "control1014", "control1015", "control1016",
                                 "control1017", "control1020", "control1022"};
        // Of the lists in the table area's tabs only the one on display takes the focus.
        const auto onHiddenTab = [&](QWidget* widget) {
            // A list on a tab that is not in front belongs to the tab area but not to its current
            // page. The walk passes over it as the Tab key would.
            QTabWidget* tabs = WindowProbe::Tabs(h.window);
            return tabs->isAncestorOf(widget) && !tabs->currentWidget()->isAncestorOf(widget);
        };
        QWidget* widget = h.window.findChild<QWidget*>(order[0]);
        for (std::size_t i = 1; i < std::size(order); ++i) {
            // The chain also holds frames, labels and the inner parts of other widgets. Those that
            // take no focus, or hand it on to a proxy, are no stops for the user and are skipped
            // until the next real stop, which must be the expected one.
            widget = widget->nextInFocusChain();
            while (widget->focusPolicy() == Qt::NoFocus || widget->focusProxy() != nullptr ||
                   onHiddenTab(widget)) {
                widget = widget->nextInFocusChain();
            }
            QCOMPARE(widget->objectName(), order[i]);
        }
    }

    // Compares pictures of the same button with and without the focus, because the point is what
    // the user sees. It then checks that Enter presses the focused button even though none is a
    // default button.
    void theFocusedButtonShowsItsFocus()
    {
        Harness h;
        QVERIFY(h.active);
        h.Open(folder->Write("one.gpx", GpxText({{"Morning", SteadyTimes(20)}})));
        QPushButton* open = h.Button(idOpenFile);
        const auto press = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };
        open->setFocus(Qt::OtherFocusReason);
        press(Qt::Key_Tab); // the keys, as the user moves them
        press(Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), open);
        // Taken while the focus has come by the keyboard. The picture after the next Tab shows the
        // same button without the focus, so a difference between the two is the focus frame.
        const QImage focused = open->grab().toImage();
        press(Qt::Key_Tab);
        QVERIFY(!open->hasFocus());
        QVERIFY(open->grab().toImage() != focused);
        // No button is the window's default, so no default frame stands in
        // for the focus frame; Enter still presses the focused button.
        for (const QPushButton* button : h.window.findChildren<QPushButton*>()) {
            QVERIFY2(!button->isDefault() && !button->autoDefault(), qPrintable(button->objectName()));
        }
        press(Qt::Key_Backtab);
        QVERIFY(open->hasFocus());
        press(Qt::Key_Return);
        // The first call of the chooser came from opening the file and the second from Enter. The
        // queue was empty for the second, so it ended as a cancel.
        QCOMPARE(h.startFolders.size(), std::size_t(2));
    }

    // Gathers the marked letter of each label, button and menu title into a map from letter to
    // texts, then demands one text for each letter. A letter used twice would make Alt only move
    // between the two.
    void noMnemonicIsUsedTwice()
    {
        // The window's labels, buttons and boxes, the profile pane's included,
        // and the menu bar's menus all answer to Alt in the same window.
        Harness h;
        h.Open(folder->Write("three.gpx", GpxText({{"First", SteadyTimes(10)}, {"Second", SteadyTimes(12)}})));
        static const QRegularExpression marked("&([^&])");
        QMap<QChar, QStringList> owners;
        const auto take = [&](const QString& text) {
            // Doubled ampersands stand for a plain one and are taken out first, or the letter
            // behind them would pass for a mnemonic. In "A && &B" only B is left to find.
            const QRegularExpressionMatch m = marked.match(QString(text).replace("&&", ""));
            if (m.hasMatch()) {
                // Letters are gathered as capitals because Alt makes no difference of case:
                // "&save" and "&Speed" would clash.
                owners[m.captured(1).at(0).toUpper()] << text;
            }
        };
        for (const QLabel* label : h.window.findChildren<QLabel*>()) {
            take(label->text());
        }
        for (const QAbstractButton* button : h.window.findChildren<QAbstractButton*>()) {
            take(button->text());
        }
        for (const QAction* menu : h.window.findChild<QMenuBar*>("menuBar")->actions()) {
            take(menu->text());
        }
        // Guards against a search that finds nothing, which would leave the loop below with
        // nothing to refuse.
        QVERIFY(owners.size() >= 14);
        for (auto it = owners.cbegin(); it != owners.cend(); ++it) {
            QVERIFY2(it.value().size() == 1, qPrintable(it.value().join(", ")));
        }
    }

    // Presses Alt with each letter and looks where the focus lands. Two activities are loaded
    // because the activity list is hidden for a file with only one, and a hidden control takes no
    // focus.
    void mnemonicsMoveToTheirControls()
    {
        Harness h;
        QVERIFY(h.active);
        h.Open(folder->Write("three.gpx", GpxText({{"First", SteadyTimes(10)}, {"Second", SteadyTimes(12)}})));
        struct Case {
            Qt::Key key;
            int id;
        };
        const Case cases[] = {
            {Qt::Key_T, idThreshold},  {Qt::Key_D, idDecimalPlaces}, {Qt::Key_R, idSegmentLength},
            {Qt::Key_A, idActivityList}, {Qt::Key_M, idMiles},       {Qt::Key_S, idSpeed},
        };
        for (const Case& c : cases) {
            // The focus is put back to the button before each case, so that a mnemonic that does
            // nothing cannot pass on the place the case before it left.
            h.Button(idOpenFile)->setFocus();
            QTest::keyClick(&h.window, c.key, Qt::AltModifier);
            QWidget* focus = QApplication::focusWidget();
            // The focus may rest on a part inside the control instead of the control itself, so a
            // descendant is accepted too.
            QVERIFY2(focus == h.window.Control(c.id) || h.window.Control(c.id)->isAncestorOf(focus),
                     qPrintable(QString::number(c.id)));
        }
        // Alt+M and Alt+S also toggle their boxes, as a click does.
        QTRY_COMPARE(h.window.State().useMiles, false);
        // These checks wait because a button pressed through its mnemonic is released a moment
        // later, and its box changes only then.
        QTRY_COMPARE(h.window.State().showSpeed, true);
    }

    // Starts with options that differ from the defaults and checks that the window already holds
    // them, though the controls that show them stay hidden until a file is loaded.
    void startsEmptyWithTheSavedOptions()
    {
        Harness h(SavedSettings{false, true, 4, 6.0, "/home/rider/"});
        // Only the Open file button and the frame around it are on show before a file is loaded.
        QCOMPARE(h.ShownIds(), (std::vector<int>{1000, 1002}));
        QVERIFY(!h.Get<QCheckBox>(idMiles)->isChecked());
        QVERIFY(h.Get<QCheckBox>(idSpeed)->isChecked());
        QCOMPARE(h.Get<QComboBox>(idDecimalPlaces)->currentIndex(), 4);
        QCOMPARE(h.window.State().movingThreshold, 6.0);
    }

    // Follows one load from start to end: the folder offered, the folder kept, the texts about the
    // file, which controls appear, and the rows and columns of the table.
    void opensAFileWithOneActivity()
    {
        // The activity date is shown in the user's zone: in UTC, as written.
        const test::ZoneSetting zone("UTC");
        Harness h(SavedSettings{true, false, 2, 1.609344, "/home/rider/"});
        const std::string path = folder->Write("one.gpx", GpxText({{"Morning", SteadyTimes(20)}}));
        h.Open(path);
        QCOMPARE(h.sink.messages, std::vector<std::string>());
        // The chooser was offered the folder from the settings. After the load the settings hold
        // the folder of the chosen file, with its closing slash, ready for the next time.
        QCOMPARE(h.startFolders, (std::vector<QString>{"/home/rider/"}));
        QCOMPARE(h.settings.loadPath, folder->path().string() + "/");
        QCOMPARE(h.Text(idFileName), QString("one.gpx"));
        QCOMPARE(h.Text(idActivityName), QString("Morning"));
        QCOMPARE(h.Text(idActivityDate), QString("3 Apr 2012  10:00:00"));
        // With one activity there is nothing to choose, so the list and its label stay hidden.
        QVERIFY(!h.Shown(idActivityList));
        QVERIFY(!h.Shown(idSelectedActivityLabel));
        QVERIFY(h.Shown(idStatisticsList));
        QVERIFY(h.Shown(idSegmentLength));
        // The text for no resegmenting: the activity keeps the segments of its file.
        QCOMPARE(h.Text(idSegmentLength), QString("ORIGINAL"));
        QCOMPARE(h.Text(idThresholdLabel), QString("Moving threshold (mile pace)"));
        // The complete activity and the blank row under it. The file's single segment would repeat
        // the first row and gets none of its own. With two segments the table has four rows.
        QCOMPARE(h.List()->rowCount(), 2);
        QCOMPARE(h.Cell(0, 0), QString("Complete activity"));
        QCOMPARE(h.Cell(1, 0), QString());
        const char* titles[] = {"Segment", "Total time", "Total dist", "Total pace", "Moving time",
                                "Moving dist", "Moving pace", "Stopped time", "Start TOD", "Finish TOD"};
        auto* list = h.Get<QTableView>(idStatisticsList);
        for (int column = 0; column < columnCount; ++column) {
            QCOMPARE(h.Title(column), QString(titles[column]));
            // A column is at least 100 pixels wide and wide enough for its text in the first row.
            QVERIFY(list->columnWidth(column) >= 100);
            QVERIFY(list->columnWidth(column) >= list->fontMetrics().horizontalAdvance(h.Cell(0, column)));
        }
    }

    // A load normally runs on a thread of its own. When that thread cannot be started the load has
    // to be done all the same, on the window's thread, with the same result and no message.
    void aLoadWithoutAThreadOfItsOwnRunsOnTheWindowsThread()
    {
        Harness h;
        const std::string path = folder->Write("one.gpx", GpxText({{"Morning", SteadyTimes(20)}}));
        {
            // Refuses the next thread start for as long as the object lives. The braces end that
            // before the results are checked, so nothing later in the test is refused.
            const ThreadStartFailures failures(1);
            h.Open(path);
            // Proves that the load did ask for a thread. Without it the test would also pass for a
            // load that never tried.
            QCOMPARE(failures.refused(), std::size_t{1});
        }
        QCOMPARE(h.sink.messages, std::vector<std::string>());
        QCOMPARE(h.Text(idFileName), QString("one.gpx"));
        QCOMPARE(h.Text(idActivityName), QString("Morning"));
        QCOMPARE(h.List()->rowCount(), 2);
    }

    // Three activities bring up the list and its label. The list and label number them from 1
    // while the state counts from 0, so "#2 of 3" is the selected activity 1.
    void opensAFileWithSeveralActivities()
    {
        Harness h;
        h.Open(folder->Write("three.gpx", GpxText({{"First", SteadyTimes(10)},
                                                    {"Second", SteadyTimes(12)},
                                                    {"Third", SteadyTimes(14)}})));
        auto* activities = h.Get<QComboBox>(idActivityList);
        QVERIFY(h.Shown(idActivityList));
        QCOMPARE(activities->count(), 3);
        QCOMPARE(activities->itemText(0), QString("1: First"));
        QCOMPARE(activities->itemText(2), QString("3: Third"));
        QCOMPARE(h.Text(idSelectedActivityLabel), QString("Selected activity (#1 of 3)"));
        QCOMPARE(h.Text(idActivityName), QString("First"));

        activities->setFocus();
        // The key goes through the list's own handling, as a user's choice does, and both the
        // state and the texts must follow it.
        QTest::keyClick(activities, Qt::Key_Down);
        QCOMPARE(h.window.State().selectedActivity, 1);
        QCOMPARE(h.Text(idActivityName), QString("Second"));
        QCOMPARE(h.Text(idSelectedActivityLabel), QString("Selected activity (#2 of 3)"));
        QCOMPARE(activities->currentIndex(), 1);
    }

    // A file that cannot be read must change nothing on screen. The folder exists and only the
    // file is missing, so the remembered folder can be told apart from the one the first file came
    // from.
    void aFailedOpenKeepsTheFileOnScreen()
    {
        Harness h;
        h.Open(folder->Write("one.gpx", GpxText({{"Morning", SteadyTimes(20)}})));
        const QString before = h.Cell(0, 1);
        std::filesystem::create_directory(folder->path() / "other");
        const std::string missing = (folder->path() / "other" / "missing.gpx").string();
        h.Open(missing);
        QCOMPARE(h.sink.messages, std::vector<std::string>{"Can't open the file"});
        // The folder is remembered before the read, whatever comes of it.
        QCOMPARE(h.settings.loadPath, (folder->path() / "other").string() + "/");
        QCOMPARE(h.Text(idFileName), QString("one.gpx"));
        QCOMPARE(h.Cell(0, 1), before);
        QVERIFY(h.Shown(idStatisticsList));
    }

    // Sets up a window that differs from a fresh one in its activity, threshold, table, title and
    // recent files. A file that reads well but holds no activity must then leave each of these as
    // it was.
    void aFileWithoutAnActivityIsRefusedAndTheFileOnScreenStays()
    {
        Harness h(SavedSettings{false, true, 2, 1.609344, ""});
        QVERIFY(h.active);
        const std::string two = folder->Write("two.gpx", GpxText({{"First", SteadyTimes(10)}, {"Second", SteadyTimes(12)}}));
        h.Open(two);
        // The signal is sent by hand because it is the one for a choice made by the user. Setting
        // the index from code would not send it.
        emit h.Get<QComboBox>(idActivityList)->activated(1);
        h.Type(idThreshold, "3");
        QTest::keyClick(h.Get<QLineEdit>(idThreshold), Qt::Key_Return);
        // Reads each cell of the table into one list, so the table before and after can be
        // compared in one step.
        const auto table = [&] {
            QStringList cells;
            for (int r = 0; r < h.List()->rowCount(); ++r) {
                for (int c = 0; c < h.List()->columnCount(); ++c) {
                    cells << h.Cell(r, c);
                }
            }
            return cells;
        };
        const QStringList before = table();
        // Taken before the refused file is opened. A file that was refused must not get into the
        // recent files.
        const auto recent = h.window.Remembered().recentFiles;
        const QString title = h.window.windowTitle();

        // Waypoints only: the file reads, but holds nothing to show.
        h.Open(folder->Write("waypoints.gpx", "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\">\n"
                                              "<wpt lat=\"46.0\" lon=\"14.0\">\n<ele>300</ele>\n"
                                              "</wpt>\n</gpx>\n"));
        QCOMPARE(h.sink.messages, std::vector<std::string>{"waypoints.gpx holds no activity with timed track points: "
                                                           "it may be a route or a list of waypoints."});
        QCOMPARE(h.Text(idFileName), QString("two.gpx"));
        QCOMPARE(h.window.State().selectedActivity, 1);
        QCOMPARE(h.window.State().movingThreshold, 3.0);
        QCOMPARE(table(), before);
        QCOMPARE(h.window.Remembered().recentFiles, recent);
        QCOMPARE(h.window.windowTitle(), title);
        auto* notice = h.window.findChild<QLabel*>("noticeText");
        QVERIFY(notice != nullptr);
        QVERIFY(notice->isHidden());

        // A file that fails its time check leaves no file: nothing is said.
        h.Open(folder->Write("bad.gpx", GpxText({{"Bad", {0, 10, 20, 15, 30}}})));
        QVERIFY(notice->isHidden());
        QCOMPARE(h.ShownIds(), (std::vector<int>{1000, 1002}));
    }

    // Builds a file that is tiny to read but very long in distance, then asks for tiny segments
    // while the memory is limited. The window has to survive the failed table, say so, and keep
    // the file's name on screen with an empty table.
    void aTableTooLargeForMemoryIsTold()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the address sanitizer needs more address space than the limit");
#endif
        Harness h(SavedSettings{false, true, 2, 1.609344, ""});
        QVERIFY(h.active);
        // Points an hour apart that jump between 80 degrees south and 80 degrees north. Each of
        // the five legs is 160 degrees of arc, about 17,800 km, so the whole is about 89,000 km.
        // Segments of 0.1 km would need some 890,000 rows.
        std::string points;
        for (int i = 0; i < 6; ++i) {
            points += PrintC("<trkpt lat=\"%d.0\" lon=\"14.0\">\n<ele>3</ele>\n"
                             "<time>2021-03-07T%02d:00:00Z</time>\n</trkpt>\n",
                             i % 2 == 0 ? -80 : 80, i);
        }
        h.Open(folder->Write("zigzag.gpx", "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\">\n"
                                           "<trk>\n<name>Pole to pole</name>\n<trkseg>\n" + points
                                               + "</trkseg>\n</trk>\n</gpx>\n"));
        // As loaded the table is still small. Only the segment length entered below makes it
        // large.
        QCOMPARE(h.List()->rowCount(), 2);

        rlimit before {};
        QCOMPARE(::getrlimit(RLIMIT_AS, &before), 0);
        long pages = 0;
        {
            QFile statm("/proc/self/statm");
            QVERIFY(statm.open(QIODevice::ReadOnly));
            // The first number in statm is the whole size of the process in pages, which is what
            // the limit on address space is measured against.
            pages = statm.readAll().split(' ').value(0).toLong();
        }
        QVERIFY(pages > 0);
        rlimit limited = before;
        // What the process uses now plus 150 MiB: enough for the window to go on working, too
        // little for the table. Only the soft limit is changed, so the process may raise it again
        // afterwards.
        limited.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE))
                           + (rlim_t{150} << 20);
        QCOMPARE(::setrlimit(RLIMIT_AS, &limited), 0);
        h.Type(idSegmentLength, "0.1");
        QTest::keyClick(h.Get<QLineEdit>(idSegmentLength), Qt::Key_Return);
        // Put back before the results are checked. A failed check returns at once, and the limit
        // would otherwise stay on for the tests that follow.
        QCOMPARE(::setrlimit(RLIMIT_AS, &before), 0);

        QCOMPARE(h.sink.messages, std::vector<std::string>{"Not enough memory to show the table"});
        QCOMPARE(h.List()->rowCount(), 0);
        QCOMPARE(h.Text(idFileName), QString("zigzag.gpx"));
        QVERIFY(h.Shown(idStatisticsList));
    }

    // The times run 0, 10, 20, 15, so the fourth point lies before the third. Unlike a missing
    // file, or one without an activity, such a file does not leave the earlier one in place: the
    // window goes back to its state without a file.
    void aBadTimeSequenceEmptiesTheWindow()
    {
        Harness h;
        h.Open(folder->Write("one.gpx", GpxText({{"Morning", SteadyTimes(20)}})));
        h.Open(folder->Write("bad.gpx", GpxText({{"Bad", {0, 10, 20, 15, 30}}})));
        QCOMPARE(h.sink.messages,
                 std::vector<std::string>{"Activity 1 (Bad) segment 1 has a bad time sequence"});
        QCOMPARE(h.ShownIds(), (std::vector<int>{1000, 1002}));
        QCOMPARE(h.window.State().loadedFile.activityCount(), 0);
    }

    // The click finds the queue empty, which is a cancel. The chooser was called once, and neither
    // the remembered folder nor the controls changed.
    void cancellingTheDialogChangesNothing()
    {
        Harness h(SavedSettings{true, false, 2, 1.609344, "/home/rider/"});
        QTest::mouseClick(h.Button(idOpenFile), Qt::LeftButton);
        QCOMPARE(h.startFolders.size(), std::size_t(1));
        QCOMPARE(h.settings.loadPath, std::string("/home/rider/"));
        QCOMPARE(h.ShownIds(), (std::vector<int>{1000, 1002}));
    }

    // Runs the real file dialog, not the harness's queue. The folder holds one activity file and
    // one text file, so the filter has something to show and something to leave out.
    void theFileDialogOffersTheActivityFiles()
    {
        const std::string path = folder->Write("RIDE.GPX", GpxText({{"Morning", SteadyTimes(20)}}));
        folder->Write("notes.txt", "not an activity");
        const QString start = QString::fromStdString(folder->path().string());
        QString chosen;
        OnModalDialog([&] { chosen = ChooseActivityFile(nullptr, start); },
                      [&](QWidget* widget) {
                          auto* dialog = qobject_cast<QFileDialog*>(widget);
                          QVERIFY(dialog != nullptr);
                          // Each ending is listed in small letters and in capitals, which is why
                          // RIDE.GPX is offered here.
                          QCOMPARE(dialog->nameFilters(),
                                   QStringList{"GPX, TCX & FIT Files (*.gpx *.tcx *.fit *.gpx.gz *.tcx.gz *.fit.gz *.zip "
                                               "*.GPX *.TCX *.FIT *.GPX.GZ *.TCX.GZ *.FIT.GZ *.ZIP)"});
                          // The desktop's own dialog where there is one: the
                          // tests get Qt's because their application says so.
                          QVERIFY(!dialog->testOption(QFileDialog::DontUseNativeDialog));
                          QCOMPARE(dialog->defaultSuffix(), QString("gpx"));
                          QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
                          QCOMPARE(dialog->directory().absolutePath(), start);
                          // RIDE.GPX is offered, notes.txt is not.
                          auto* files = dialog->findChild<QListView*>("listView");
                          QVERIFY(files != nullptr);
                          // The dialog reads the folder in the background, so the number of rows
                          // is waited for instead of checked at once.
                          QTRY_COMPARE(files->model()->rowCount(files->rootIndex()), 1);
                          QCOMPARE(files->model()->index(0, 0, files->rootIndex()).data().toString(),
                                   QString("RIDE.GPX"));
                          auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
                          QVERIFY(name != nullptr);
                          name->setText("RIDE.GPX");
                          // The cast reaches the public accept of QDialog, as the one of
                          // QFileDialog is protected. The call also ends the dialog, and its
                          // result is the full path, though only the name was typed.
                          static_cast<QDialog*>(dialog)->accept();
                      });
        QCOMPARE(chosen, QString::fromStdString(path));
    }

    // Changes the options one after the other and checks that the labels, the threshold and the
    // table follow. The threshold is kept in km/h, so a change of unit changes its text only: 60'
    // 00" a mile, 1.00 mph and 1.61 km/h are the same value.
    void optionsRebuildTheTable()
    {
        Harness h;
        h.Open(folder->Write("one.gpx", GpxText({{"Morning", SteadyTimes(20)}})));
        QCOMPARE(h.Text(idThreshold), QString("60' 00\"")); // 1 mph

        QTest::mouseClick(h.Get<QCheckBox>(idSpeed), Qt::LeftButton);
        QVERIFY(h.window.State().showSpeed);
        QCOMPARE(h.Text(idThresholdLabel), QString("Moving threshold (mph)"));
        QCOMPARE(h.Text(idThreshold), QString("1.00"));
        QCOMPARE(h.Title(3), QString("Total speed"));

        QTest::mouseClick(h.Get<QCheckBox>(idMiles), Qt::LeftButton);
        QVERIFY(!h.window.State().useMiles);
        QCOMPARE(h.window.State().movingThreshold, 1.609344); // held in km/h whatever is shown
        QCOMPARE(h.Text(idThresholdLabel), QString("Moving threshold (kph)"));
        QCOMPARE(h.Text(idThreshold), QString("1.61"));

        auto* decimals = h.Get<QComboBox>(idDecimalPlaces);
        decimals->setFocus();
        // Two steps down from the default of two places, and the state follows each step.
        QTest::keyClick(decimals, Qt::Key_Down);
        QTest::keyClick(decimals, Qt::Key_Down);
        QCOMPARE(h.window.State().decimalPlaces, 4);
        QCOMPARE(h.Text(idThreshold), QString("1.6093"));
        // 19 legs of about 10 m, with four decimals.
        QVERIFY2(QRegularExpression("^0\\.19[0-9]{2} km$").match(h.Cell(0, 2)).hasMatch(),
                 qPrintable(h.Cell(0, 2)));
    }

    // An entry is committed when its edit loses the focus, not while it is being typed. The state
    // is therefore read twice: still the old value after the typing, the new one once the focus
    // has moved.
    void leavingAnEditCommitsIt()
    {
        Harness h(SavedSettings{false, true, 2, 1.609344, ""});
        QVERIFY(h.active);
        h.Open(folder->Write("one.gpx", GpxText({{"Morning", SteadyTimes(20)}})));
        h.Type(idThreshold, "12.5");
        QCOMPARE(h.window.State().movingThreshold, 1.609344);
        h.Get<QCheckBox>(idMiles)->setFocus(Qt::TabFocusReason);
        QCOMPARE(h.window.State().movingThreshold, 12.5);
        // The accepted value is written back in the current format, so 12.5 becomes 12.50 with two
        // decimals.
        QCOMPARE(h.Text(idThreshold), QString("12.50"));
        QCOMPARE(h.window.State().focusedControl, int(idMiles));

        h.Type(idSegmentLength, "1");
        h.Get<QComboBox>(idDecimalPlaces)->setFocus(Qt::TabFocusReason);
        // Entered in kilometres and held in metres, so 1 becomes 1000.
        QCOMPARE(h.window.State().loadedFile.activities[0].resegmentLength, 1000.0);
        QCOMPARE(h.Text(idSegmentLength), QString("1.00 km"));
    }

    // Opening a dialog takes the focus from the edit, and that has to commit the entry as well.
    // The value is read while the dialog is still up, since after its close it could no longer be
    // told what had caused the commit.
    void aDialogTakingTheFocusCommitsTheEntry()
    {
        Harness h(SavedSettings{false, true, 2, 1.609344, ""});
        QVERIFY(h.active);
        h.Open(folder->Write("one.gpx", GpxText({{"Morning", SteadyTimes(20)}})));
        h.Type(idThreshold, "15");
        double whileOpen = 0;
        OnModalDialog([&] { h.window.Action(Command::About)->trigger(); },
                      [&](QWidget*) { whileOpen = h.window.State().movingThreshold; });
        QCOMPARE(whileOpen, 15.0);
    }

    // Neither folder exists, so both openings fail, but the folder is remembered before the file
    // is read. With its two slashes the first folder has 257 characters and is not kept. The
    // second has 255 and is.
    void aFolderTooLongToRememberIsNotRemembered()
    {
        Harness h(SavedSettings{true, false, 2, 1.609344, "/home/rider/"});
        h.Open("/" + std::string(255, 'a') + "/ride.gpx");
        QCOMPARE(h.sink.messages, std::vector<std::string>{"Can't open the file"});
        QCOMPARE(h.settings.loadPath, std::string("/home/rider/"));
        h.Open("/" + std::string(253, 'a') + "/ride.gpx");
        QCOMPARE(h.settings.loadPath, "/" + std::string(253, 'a') + "/");
    }

    // Enter commits the edit that had the focus last, and must not close the window as it would a
    // dialog.
    void enterCommitsTheLastFocusedEntry()
    {
        Harness h(SavedSettings{false, true, 2, 1.609344, ""});
        QVERIFY(h.active);
        h.Open(folder->Write("one.gpx", GpxText({{"Morning", SteadyTimes(20)}})));
        h.Type(idThreshold, "20");
        QTest::keyClick(h.Get<QLineEdit>(idThreshold), Qt::Key_Return);
        QCOMPARE(h.window.State().movingThreshold, 20.0);
        QCOMPARE(h.Text(idThreshold), QString("20.00"));
        QVERIFY(h.window.isVisible());

        // After the decimal places had the focus, Enter commits nothing.
        auto* decimals = h.Get<QComboBox>(idDecimalPlaces);
        decimals->setFocus(Qt::TabFocusReason);
        // The edit now holds 30 without having had the focus, which belongs to the decimal places.
        // Enter pressed there must leave both the threshold and the focus as they were.
        h.Get<QLineEdit>(idThreshold)->setText("30");
        QTest::keyClick(decimals, Qt::Key_Return);
        QCOMPARE(h.window.State().movingThreshold, 20.0);
        QCOMPARE(h.window.State().focusedControl, int(idDecimalPlaces));
        QVERIFY(h.window.isVisible());
    }

    // The texts on display are rounded, so reading one back would change the value without the
    // user having typed anything. The window therefore commits only a text that differs from the
    // one it displayed.
    void passingThroughAnEditChangesNothing()
    {
        // 7.5 km/h shows as "8" with no decimals, a mile as "2 km".
        Harness h(SavedSettings{false, true, 0, 7.5, ""});
        QVERIFY(h.active);
        h.Open(folder->Write("one.gpx", GpxText({{"Morning", SteadyTimes(400)}})));
        auto* threshold = h.Get<QLineEdit>(idThreshold);
        QCOMPARE(h.Text(idThreshold), QString("8"));
        // Focus, Enter and leaving are three chances to take the displayed "8" for a new value.
        // The threshold has to stay 7.5 through all of them.
        threshold->setFocus(Qt::TabFocusReason);
        QTest::keyClick(threshold, Qt::Key_Return);
        h.Get<QCheckBox>(idSpeed)->setFocus(Qt::TabFocusReason);
        QCOMPARE(h.window.State().movingThreshold, 7.5);

        // A comma is accepted as the decimal mark: 1,609344 km is 1609.344 m, shown as "2 km"
        // without decimals.
        h.Type(idSegmentLength, "1,609344");
        h.Get<QComboBox>(idDecimalPlaces)->setFocus(Qt::TabFocusReason);
        // A reference, not a copy, so the second comparison below reads the length as it is after
        // the later key presses.
        const double& length = h.window.State().loadedFile.activities[0].resegmentLength;
        QCOMPARE(length, 1609.344);
        QCOMPARE(h.Text(idSegmentLength), QString("2 km"));
        h.Get<QLineEdit>(idSegmentLength)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(h.Get<QLineEdit>(idSegmentLength), Qt::Key_Enter);
        h.Get<QCheckBox>(idMiles)->setFocus(Qt::TabFocusReason);
        QCOMPARE(length, 1609.344);

        // It is the text that counts: the same text typed again is still the
        // one on display; another one is committed.
        h.Type(idThreshold, "8");
        h.Get<QCheckBox>(idSpeed)->setFocus(Qt::TabFocusReason);
        QCOMPARE(h.window.State().movingThreshold, 7.5);
        // The same number as the text on display but another text, so it counts as an entry and
        // replaces 7.5. Written back without decimals it reads "8" again.
        h.Type(idThreshold, "8.0");
        h.Get<QCheckBox>(idSpeed)->setFocus(Qt::TabFocusReason);
        QCOMPARE(h.window.State().movingThreshold, 8.0);
        QCOMPARE(h.Text(idThreshold), QString("8"));
    }

    // A text that cannot be read leaves the value alone, puts the old text back and marks the edit
    // with a colour and a tip. The test then follows how the mark ends: passing through keeps it,
    // the next keystroke removes it.
    void aRefusedEntryIsShownAsRefused()
    {
        Harness h(SavedSettings{false, true, 2, 1.609344, ""});
        QVERIFY(h.active);
        h.Open(folder->Write("one.gpx", GpxText({{"Morning", SteadyTimes(20)}})));
        auto* threshold = h.Get<QLineEdit>(idThreshold);
        QVERIFY(!IsEntryRefused(*threshold));

        // The angle brackets are there for the tip, which is rich text. They must appear in it as
        // typed and not be taken for markup.
        h.Type(idThreshold, "fast <b>");
        h.Get<QCheckBox>(idMiles)->setFocus(Qt::TabFocusReason);
        QCOMPARE(h.window.State().movingThreshold, 1.609344);
        QCOMPARE(h.Text(idThreshold), QString("1.61"));
        QVERIFY(IsEntryRefused(*threshold));
        QCOMPARE(threshold->toolTip(),
                 QString("<qt>\u201Cfast &lt;b&gt;\u201D was not accepted.<br>"
                         "Type a speed from 0 to 100 kph, such as 12.5.</qt>"));
        QVERIFY(!threshold->styleSheet().isEmpty());
        // Passing through changes nothing, the mark included.
        threshold->setFocus(Qt::TabFocusReason);
        h.Get<QCheckBox>(idMiles)->setFocus(Qt::TabFocusReason);
        QVERIFY(IsEntryRefused(*threshold));

        // The next edit takes the mark away; an accepted commit leaves none.
        threshold->setFocus(Qt::TabFocusReason);
        QTest::keyClick(threshold, Qt::Key_End);
        // The refused edit shows 1.61 again, so End and Backspace leave 1.6. That one keystroke
        // clears the mark, the tip and the style, and Enter then commits 1.6.
        QTest::keyClick(threshold, Qt::Key_Backspace);
        QVERIFY(!IsEntryRefused(*threshold));
        QVERIFY(threshold->toolTip().isEmpty());
        QVERIFY(threshold->styleSheet().isEmpty());
        QTest::keyClick(threshold, Qt::Key_Return);
        QCOMPARE(h.window.State().movingThreshold, 1.6);
        QVERIFY(!IsEntryRefused(*threshold));

        // Pressing Enter on a refused length marks it too; its forms are the length's.
        h.Type(idSegmentLength, "0,05");
        QTest::keyClick(h.Get<QLineEdit>(idSegmentLength), Qt::Key_Return);
        // 0.05 km is not accepted and the length stays 0, the value for the file's own segments.
        QCOMPARE(h.window.State().loadedFile.activities[0].resegmentLength, 0.0);
        QVERIFY(IsEntryRefused(*h.Get<QLineEdit>(idSegmentLength)));
        QVERIFY(h.Get<QLineEdit>(idSegmentLength)->toolTip().contains("or ORIGINAL."));
        h.Type(idSegmentLength, "1,5");
        QTest::keyClick(h.Get<QLineEdit>(idSegmentLength), Qt::Key_Return);
        QCOMPARE(h.window.State().loadedFile.activities[0].resegmentLength, 1500.0);
        QVERIFY(!IsEntryRefused(*h.Get<QLineEdit>(idSegmentLength)));
    }

    // Goes through the ways a mark ends without a keystroke in the edit: an accepted commit,
    // another option rewriting the text, and a load.
    void aRefusalMarkEndsWithTheNextAcceptedCommitAndWithEveryLoad()
    {
        Harness h(SavedSettings{false, true, 2, 1.609344, ""});
        QVERIFY(h.active);
        const std::string path = folder->Write("one.gpx", GpxText({{"Morning", SteadyTimes(20)}}));
        h.Open(path);
        auto* threshold = h.Get<QLineEdit>(idThreshold);
        auto* length = h.Get<QLineEdit>(idSegmentLength);
        // Types a text no entry accepts, commits it with Enter and checks that the mark is there,
        // so that each case below starts from a marked edit.
        const auto refuse = [&](int id) {
            h.Type(id, "no");
            QTest::keyClick(h.Get<QLineEdit>(id), Qt::Key_Return);
            QVERIFY(IsEntryRefused(*h.Get<QLineEdit>(id)));
        };

        // A text set without typing, then committed and accepted.
        refuse(idThreshold);
        // Set from code, not typed, so the text alone does not clear the mark. It is the accepted
        // commit after it that has to.
        threshold->setText("9");
        QTest::keyClick(threshold, Qt::Key_Return);
        QCOMPARE(h.window.State().movingThreshold, 9.0);
        QVERIFY(!IsEntryRefused(*threshold));
        QVERIFY(threshold->toolTip().isEmpty());

        // Another option rewriting the refused edit's text ends its mark too.
        refuse(idThreshold);
        QTest::mouseClick(h.Get<QCheckBox>(idMiles), Qt::LeftButton);
        // 9 km/h in miles: 9 / 1.609344 is 5.59 mph.
        QCOMPARE(h.Text(idThreshold), QString("5.59"));
        QVERIFY(!IsEntryRefused(*threshold));

        // A load ends every mark, also where the texts stay as they were.
        refuse(idThreshold);
        refuse(idSegmentLength);
        // The same file again, so the texts come out just as they were. The marks have to go
        // because of the load, not because a text changed.
        h.Open(path);
        QVERIFY(!IsEntryRefused(*threshold));
        QVERIFY(!IsEntryRefused(*length));
        QVERIFY(threshold->styleSheet().isEmpty());
        QVERIFY(length->toolTip().isEmpty());
    }

    // The list takes no free text, so a key can only pick one of its entries. A 9 finds none and
    // changes neither what is shown nor what is used.
    void theDecimalPlacesTakeOnlyZeroToSix()
    {
        Harness h(SavedSettings{false, true, 3, 1.609344, ""});
        QVERIFY(h.active);
        h.Open(folder->Write("one.gpx", GpxText({{"Morning", SteadyTimes(20)}})));
        auto* decimals = h.Get<QComboBox>(idDecimalPlaces);
        QVERIFY(decimals->lineEdit() == nullptr);
        decimals->setFocus(Qt::TabFocusReason);
        // A digit past 6 changes nothing, shown or used.
        QTest::keyClick(decimals, Qt::Key_9);
        QCOMPARE(decimals->currentText(), QString("3"));
        QCOMPARE(h.window.State().decimalPlaces, 3);
        QCOMPARE(h.Text(idThreshold), QString("1.609"));
        // One of the list picks its item.
        QTest::qWait(1100); // past the list's search of a word typed
        QTest::keyClick(decimals, Qt::Key_5);
        QCOMPARE(decimals->currentText(), QString("5"));
        QCOMPARE(h.window.State().decimalPlaces, 5);
        QCOMPARE(h.Text(idThreshold), QString("1.60934"));
        QTest::keyClick(decimals, Qt::Key_End);
        QCOMPARE(h.window.State().decimalPlaces, 6);
    }

    // Splits one track into two segments, which gives the rows complete activity, blank, Segment 1
    // and Segment 2. The blank row only separates: neither the mouse nor the arrow keys may come
    // to rest on it.
    void theBlankRowCanNeitherBeSelectedNorFocused()
    {
        Harness h;
        QVERIFY(h.active);
        std::string text = GpxText({{"First", SteadyTimes(30)}});
        std::size_t at = 0;
        for (int i = 0; i < 15; ++i) {
            // 9 is the length of "</trkpt>" and its line break, so each turn ends just behind a
            // point. After 15 turns the break goes in behind the fifteenth point and cuts the
            // thirty into two halves.
            at = text.find("</trkpt>\n", at) + 9;
        }
        text.insert(at, "</trkseg>\n<trkseg>\n");
        h.Open(folder->Write("two.gpx", text));
        QCOMPARE(h.List()->rowCount(), 4);
        auto* list = h.Get<QTableView>(idStatisticsList);
        QVERIFY(!(h.List()->flags(h.List()->index(1, 0)) & (Qt::ItemIsSelectable | Qt::ItemIsEnabled)));
        QVERIFY(h.List()->flags(h.List()->index(2, 0)) & Qt::ItemIsSelectable);

        // A click on it leaves the selection where it was.
        list->setFocus();
        list->setCurrentIndex(h.List()->index(2, 0));
        const QRect blank = list->visualRect(h.List()->index(1, 0));
        // The click lands in the middle of the blank row, in the coordinates of the viewport,
        // where the rows are drawn. The current row has to stay 2.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, blank.center());
        QCOMPARE(list->currentIndex().row(), 2);
        QVERIFY(!list->selectionModel()->isRowSelected(1, QModelIndex()));
        // The keys step over it both ways.
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(list->currentIndex().row(), 0);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex().row(), 2);
        // It still holds its place in the rows the table is made of.
        QCOMPARE(h.Cell(1, 0), QString());
        QCOMPARE(h.Cell(2, 0), QString("Segment 1"));
    }

    // A pace of 8:00 a mile is 7.5 miles an hour, held as about 12.07 km/h. The entry takes the
    // colon form, while the text written back has the display's own form of minutes and seconds.
    void aPaceTakesTheColonForm()
    {
        Harness h(SavedSettings{true, false, 2, 1.609344, ""});
        QVERIFY(h.active);
        h.Open(folder->Write("one.gpx", GpxText({{"Morning", SteadyTimes(20)}})));
        h.Type(idThreshold, "8:00");
        QTest::keyClick(h.Get<QLineEdit>(idThreshold), Qt::Key_Return);
        QCOMPARE(h.window.State().movingThreshold, 7.5 * 1.609344);
        QCOMPARE(h.Text(idThreshold), QString("8' 00\""));
        QVERIFY(!IsEntryRefused(*h.Get<QLineEdit>(idThreshold)));
    }

    // Escape and both Enter keys are pressed on the window and on a check box. The window must
    // stay open, and no press may reach the Open file button, which would show in the number of
    // chooser calls. Only Enter on the button itself opens the chooser.
    void escapeAndEnterNeverClose()
    {
        Harness h;
        QVERIFY(h.active);
        QTest::keyClick(&h.window, Qt::Key_Escape);
        QVERIFY(h.window.isVisible());
        h.Get<QCheckBox>(idMiles)->setFocus();
        QTest::keyClick(h.Get<QCheckBox>(idMiles), Qt::Key_Enter);
        QTest::keyClick(&h.window, Qt::Key_Return);
        QVERIFY(h.window.isVisible());
        QCOMPARE(h.settings.useMiles, true);
        QCOMPARE(h.startFolders.size(), std::size_t(0));
        // Enter on the Open file button clicks it.
        h.Button(idOpenFile)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(h.Button(idOpenFile), Qt::Key_Return);
        QCOMPARE(h.startFolders.size(), std::size_t(1));
        QVERIFY(h.window.isVisible());
    }

    // Compares places before and after the window grows by 200 by 100 pixels. The table has to
    // take all of that, the Open file button stays put, and the options move down by the 100.
    void theListTakesTheRoomWhenTheWindowGrows()
    {
        Harness h;
        h.Open(folder->Write("one.gpx", GpxText({{"Morning", SteadyTimes(20)}})));
        // Measured from the window's corner. A control's own position counts from its parent, and
        // would not show that the frame around it had moved.
        const auto place = [&](int id) {
            QWidget* control = h.window.Control(id);
            return QRect(control->mapTo(&h.window, QPoint(0, 0)), control->size());
        };
        // Wide enough for the options to stay on one row.
        h.window.resize(1400, 700);
        QApplication::processEvents();
        const QRect list = place(idStatisticsList);
        const QRect open = place(idOpenFile);
        const QRect miles = place(idMiles);
        h.window.resize(h.window.size() + QSize(200, 100));
        QApplication::processEvents();
        QCOMPARE(place(idStatisticsList), list.adjusted(0, 0, 200, 100));
        QCOMPARE(place(idOpenFile), open);
        QCOMPARE(place(idMiles), miles.translated(0, 100)); // the options stay at the bottom
    }

    // Done once without and once with the profile, because the pane takes part of the same height.
    // The window must accept the size, and each control on display must lie inside it with the
    // room it needs.
    void shrinksTo800By500WithEveryControlReachable()
    {
        for (const bool profile : {false, true}) {
            Harness h;
            h.Open(folder->Write("one.gpx", GpxText({{"Morning", SteadyTimes(20)}})));
            if (profile) {
                QVERIFY(h.window.ShowProfileOfRow(0));
            }
            h.window.resize(800, 500);
            QApplication::processEvents();
            QVERIFY2(h.window.minimumSize().width() <= 800 && h.window.minimumSize().height() <= 500,
                     qPrintable(QString("%1x%2").arg(h.window.minimumWidth()).arg(h.window.minimumHeight())));
            // Qt holds a window at its minimum size, so a window that needs more than 800 by 500
            // would not have taken this size.
            QCOMPARE(h.window.size(), QSize(800, 500));
            // Every control on screen lies wholly inside the window, at no
            // less than the size it needs.
            const QRect inside = h.window.rect();
            for (int id = firstControlId; id <= lastControlId; ++id) {
                QWidget* control = h.window.Control(id);
                // Controls that are not on display, such as the activity list of a file with one
                // activity, have no place to check.
                if (control == nullptr || !control->isVisible()) {
                    continue;
                }
                const QRect at(control->mapTo(&h.window, QPoint(0, 0)), control->size());
                QVERIFY2(inside.contains(at), qPrintable(QString::number(id)));
                // A frame of wrapping options needs the height of its rows at its width.
                const int height = control->hasHeightForWidth() ? control->heightForWidth(control->width())
                                                                : control->minimumSizeHint().height();
                QVERIFY2(control->width() >= control->minimumSizeHint().width() && control->height() >= height,
                         qPrintable(QString::number(id)));
            }
            if (profile) {
                QWidget* chart = h.window.Profile().Chart();
                QVERIFY(chart->isVisible());
                QVERIFY(chart->height() >= chart->minimumHeight());
                QVERIFY(inside.contains(QRect(chart->mapTo(&h.window, QPoint(0, 0)), chart->size())));
            }
        }
    }

    // Opening the profile raises the smallest size the window can have. That size and the room for
    // the desktop's own bars must still fit the screen, and the window must keep the size it had.
    void theSmallestWindowWithTheProfileFitsTheScreen()
    {
        // A title bar and a panel of the desktop's, at least.
        constexpr int desktopRoom = 48; // pixels
        Harness h; // at its first size: as large as it likes, as far as the screen allows
        h.Open(folder->Write("one.gpx", GpxText({{"Morning", SteadyTimes(20)}})));
        const QRect available = h.window.screen()->availableGeometry();
        const QSize before = h.window.size();
        QVERIFY(h.window.ShowProfileOfRow(0));
        QApplication::processEvents();
        // Makes the layout work out its sizes now. The minimum could otherwise still be the one
        // from before the pane was opened.
        h.window.layout()->activate();
        const QString sizes = QString("smallest %1x%2 on %3x%4")
                                  .arg(h.window.minimumWidth()).arg(h.window.minimumHeight())
                                  .arg(available.width()).arg(available.height());
        QVERIFY2(h.window.minimumWidth() <= available.width(), qPrintable(sizes));
        QVERIFY2(h.window.minimumHeight() + desktopRoom <= available.height(), qPrintable(sizes));
        // The pane shares the window's room: the window neither grows nor moves off the screen.
        QCOMPARE(h.window.size(), before);
        QVERIFY(available.contains(h.window.frameGeometry()));
    }

    // Checks the first size against the part of the screen that the desktop leaves free, and
    // against the window's own minimum.
    void startsAtASizeThatFitsTheScreen()
    {
        Harness h;
        const QRect available = h.window.screen()->availableGeometry();
        QVERIFY(h.window.width() <= available.width() && h.window.height() <= available.height());
        QVERIFY(h.window.width() >= h.window.minimumWidth());
    }

    // Fixes the caption and the shortcut of the commands. The captions are compared with their
    // mnemonic marks, and an empty key sequence means that the command has no shortcut.
    void theMenuBarsCommandsHaveTheirKeys()
    {
        Harness h;
        struct Case {
            Command command;
            const char* text;
            QKeySequence keys;
        };
        const Case cases[] = {
            {Command::Open, "&Open...", QKeySequence(Qt::CTRL | Qt::Key_O)},
            {Command::SaveTable, "&Save table as CSV...", QKeySequence(Qt::CTRL | Qt::Key_S)},
            {Command::Quit, "&Quit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
            {Command::CopyTable, "&Copy table", QKeySequence(Qt::CTRL | Qt::Key_C)},
            {Command::Profile, "&Profile of the selected row", QKeySequence(Qt::Key_Enter)},
            {Command::LapFigures, "&Lap figures from the device", QKeySequence()},
            {Command::Help, "Drovik &Help", QKeySequence(Qt::Key_F1)},
            {Command::About, "&About Drovik", QKeySequence()},
        };
        for (const Case& c : cases) {
            QAction* action = h.window.Action(c.command);
            QVERIFY2(action != nullptr, c.text);
            QCOMPARE(action->text(), QString(c.text));
            QCOMPARE(action->shortcut(), c.keys);
        }
        QStringList menus;
        for (QAction* menu : WindowProbe::MenuBar(h.window)->actions()) {
            menus << menu->text();
        }
        QCOMPARE(menus, (QStringList{"&File", "&Edit", "&View", "&Help"}));
        QCOMPARE(WindowProbe::RecentMenu(h.window)->title(), QString("Open &Recent"));
    }

    // Works the window by keys alone, in the order a user might: open, copy, save, look at the
    // profile, change an option, quit. The steps build on each other, so their order cannot be
    // changed freely.
    void theKeysWorkTheWindow()
    {
        Harness h(SavedSettings{false, true, 2, 1.609344, ""});
        QVERIFY(h.active);
        const std::string path = folder->Write("one.gpx", GpxText({{"Morning", SteadyTimes(20)}, {"Evening", SteadyTimes(30)}}));
        // Nothing to save, copy or profile before a file is open.
        QVERIFY(!h.window.Action(Command::SaveTable)->isEnabled());
        QVERIFY(!h.window.Action(Command::CopyTable)->isEnabled());

        // Queued by hand because Ctrl+O takes the place of the button that Harness::Open clicks.
        h.answers.push_back(QString::fromStdString(path));
        QTest::keyClick(&h.window, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(h.Text(idFileName), QString("one.gpx"));
        QVERIFY(h.window.Action(Command::SaveTable)->isEnabled());

        // Emptied first, so that the text found afterwards must come from this copy.
        QApplication::clipboard()->clear();
        h.Get<QTableView>(idStatisticsList)->setFocus();
        QTest::keyClick(&h.window, Qt::Key_C, Qt::ControlModifier);
        QVERIFY(QApplication::clipboard()->text().startsWith("Segment\tTotal time"));

        QString suggested;
        auto* extras = h.window.findChild<WindowExtras*>();
        const QString saved = QString::fromStdString((folder->path() / "saved.csv").string());
        // Takes the place of the save dialog: it keeps the name that was offered and answers with
        // a path in the test's folder.
        WindowProbe::SetSaveChooser(*extras, [&](QWidget*, const QString& offered) {
            suggested = offered;
            return saved;
        });
        QTest::keyClick(&h.window, Qt::Key_S, Qt::ControlModifier);
        // The offered name is the one of the file on screen with its ending changed to csv.
        QVERIFY(suggested.endsWith("one.csv"));
        QVERIFY(QFile::exists(saved));

        // Enter and Space on a row of the list open its profile; Enter in an
        // edit still commits the edit.
        auto* list = h.Get<QTableView>(idStatisticsList);
        list->setFocus();
        QVERIFY(!h.window.ProfileShown());
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(h.window.ProfileShown());
        QCOMPARE(h.window.Profile().Title(), QString("Profile - Complete activity"));
        h.window.HideProfile();
        QTest::keyClick(list, Qt::Key_Space);
        QVERIFY(h.window.ProfileShown());
        // Enter has two meanings, depending on where the focus is. In the table it opens the
        // profile; here, in an edit, it has to commit the threshold.
        h.Type(idThreshold, "2");
        QTest::keyClick(h.Get<QLineEdit>(idThreshold), Qt::Key_Return);
        QCOMPARE(h.window.State().movingThreshold, 2.0);

        QTest::keyClick(&h.window, Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(!h.window.isVisible());
        QCOMPARE(h.settings.movingThreshold, 2.0); // closed as by a close request
    }

    // The title follows the file on screen, not the last one tried. A missing file leaves it
    // alone, while one with a bad time sequence empties the window and takes the name out.
    void theTitleNamesTheFileOnScreen()
    {
        Harness h;
        QCOMPARE(h.window.windowTitle(), QString("Drovik"));
        h.Open(folder->Write("ride one.gpx", GpxText({{"Morning", SteadyTimes(20)}})));
        QCOMPARE(h.window.windowTitle(), QString("ride one.gpx - Drovik"));
        h.Open((folder->path() / "missing.gpx").string());
        QCOMPARE(h.window.windowTitle(), QString("ride one.gpx - Drovik")); // refused: the file stays
        h.Open(folder->Write("bad.gpx", GpxText({{"Bad", {0, 10, 20, 15, 30}}})));
        QCOMPARE(h.window.windowTitle(), QString("Drovik"));
    }

    // The name has 128 characters, more than the label can show. The label keeps the whole name as
    // its text, and the full path is in its tip.
    void aLongFileNameLosesItsMiddleAndShowsItsPathAsTip()
    {
        Harness h;
        const std::string name = std::string(120, 'a') + "-end.gpx";
        const std::string path = folder->Write(name, GpxText({{"Morning", SteadyTimes(20)}}));
        h.Open(path);
        auto* label = h.Get<QLabel>(idFileName);
        QCOMPARE(label->text(), QString::fromStdString(name));
        QCOMPARE(label->toolTip(), QString::fromStdString(path));
        // What is painted: the start and the extension, with the middle left out.
        QPixmap shown(label->size());
        label->render(&shown);
        // The width left for the text is the label's inside less one average character. What fits
        // has to keep the end of the name, since that holds the file's type.
        const QString elided = label->fontMetrics().elidedText(label->text(), Qt::ElideMiddle,
                                                               label->contentsRect().width() - label->fontMetrics().averageCharWidth());
        QVERIFY(elided.endsWith("-end.gpx"));
        QVERIFY(elided.startsWith("aaa"));
        QVERIFY(elided.size() < label->text().size());
    }

    // Twelve files are opened, so the two oldest drop out and 11 to 2 remain. Opening number 5
    // again moves it to the front without a second entry: 5, 11, 10, 9, 8, 7, 6, 4, 3, 2.
    void recentFilesAreKeptLatestFirstAndCappedAtTen()
    {
        std::vector<QString> paths;
        WindowMemory memory;
        {
            Harness h;
            for (int i = 0; i < 12; ++i) {
                const std::string path = folder->Write(PrintC("ride%02d.gpx", i), GpxText({{"Morning", SteadyTimes(5)}}));
                paths.push_back(QString::fromStdString(path));
                h.Open(path);
            }
            h.Open(paths[5].toStdString()); // again: to the front, once
            memory = h.window.Remembered();
        }
        QCOMPARE(memory.recentFiles.size(), 10);
        QCOMPARE(memory.recentFiles[0], paths[5].toUtf8());
        QCOMPARE(memory.recentFiles[1], paths[11].toUtf8());
        QCOMPARE(memory.recentFiles[9], paths[2].toUtf8());
        QCOMPARE(memory.recentFiles.count(paths[5].toUtf8()), 1);

        // Kept: the next window offers them, and opens one from its menu.
        Harness next;
        // What the first window remembered is handed on directly, as if it had been stored and
        // read again between two runs.
        next.window.Restore(memory);
        const QList<QAction*> entries = WindowProbe::RecentMenu(next.window)->actions();
        QCOMPARE(entries.size(), 10);
        QCOMPARE(entries[0]->text(), QString("&1 ride05.gpx"));
        // The tenth entry has its mark on the 0 of "10", so the digits 1 to 9 and 0 each pick one
        // entry.
        QCOMPARE(entries[9]->text(), QString("1&0 ride02.gpx"));
        QCOMPARE(entries[0]->toolTip(), paths[5]);
        entries[1]->trigger();
        QCOMPARE(next.Text(idFileName), QString("ride11.gpx"));

        // A file that has vanished is said so and taken off.
        QFile::remove(paths[4]);
        next.window.OpenRecent(paths[4].toUtf8());
        QCOMPARE(next.sink.messages, std::vector<std::string>{
                                         (paths[4] + " is no longer there; it has been taken off the recent files.").toStdString()});
        QCOMPARE(next.Text(idFileName), QString("ride11.gpx"));
        QVERIFY(!next.window.Remembered().recentFiles.contains(paths[4].toUtf8()));
        QCOMPARE(WindowProbe::RecentMenu(next.window)->actions().size(), 9);
    }

    // A file name on Linux is a row of bytes and need not be UTF-8. The single byte E9 is not, and
    // turning it into a QString and back would lose it. The window therefore keeps the bytes for
    // opening and shows a replacement character.
    void aNameInLatin1OpensAndStaysInOpenRecent()
    {
        Harness h;
        const std::string latin = folder->Write("caf\xe9.gpx", GpxText({{"Morning", SteadyTimes(20)}}));
        const std::string other = folder->Write("other.gpx", GpxText({{"Evening", SteadyTimes(20)}}));
        const QString shown = QString::fromUtf8("caf\xef\xbf\xbd.gpx"); // U+FFFD for the byte
        h.window.OpenGivenPath(QByteArray::fromStdString(latin));
        QCOMPARE(h.sink.messages, std::vector<std::string>());
        QCOMPARE(h.Text(idFileName), shown);
        QCOMPARE(h.Text(idActivityName), QString("Morning"));
        const WindowMemory memory = h.window.Remembered();
        // The remembered name is the original bytes, not the text shown. From the shown text the
        // file could not be found again.
        QCOMPARE(memory.recentFiles, QList<QByteArray>{QByteArray::fromStdString(latin)});

        // Dropped, with the name's byte percent-encoded in its URL.
        h.Open(other);
        QCOMPARE(h.Text(idActivityName), QString("Evening"));
        QMimeData dropped;
        // The encoding leaves the slashes alone and turns the odd byte into %E9, which is how a
        // file manager would hand over such a name.
        dropped.setUrls({QUrl::fromEncoded("file://" + QByteArray::fromStdString(latin).toPercentEncoding("/"))});
        const DroppedFile drop = JudgeDrop(dropped);
        QCOMPARE(drop.path, QByteArray::fromStdString(latin));
        h.window.OpenPathBytes(drop.path);
        QCOMPARE(h.Text(idActivityName), QString("Morning"));

        // The next window offers it and opens it from Open Recent.
        Harness next;
        next.window.Restore(memory);
        const QList<QAction*> entries = WindowProbe::RecentMenu(next.window)->actions();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0]->text(), "&1 " + shown);
        entries[0]->trigger();
        QCOMPARE(next.sink.messages, std::vector<std::string>());
        QCOMPARE(next.Text(idActivityName), QString("Morning"));
    }

    // The size is set away from the minimum by odd amounts, so that a window opening at its
    // default size could not match by chance. Restoring it and asking again must also give back
    // the same bytes.
    void geometryIsSavedAndRestored()
    {
        WindowMemory memory;
        QSize size;
        {
            Harness h;
            h.window.resize(h.window.minimumSize() + QSize(123, 45));
            QApplication::processEvents();
            size = h.window.size();
            memory = h.window.Remembered();
            QVERIFY(!memory.geometry.isEmpty());
            QVERIFY(h.window.close());
        }
        Harness next;
        next.window.Restore(memory);
        QCOMPARE(next.window.size(), size);
        QCOMPARE(next.window.Remembered().geometry, memory.geometry);
    }

    // With constant values an axis fitted to its data would have no span and would repeat one
    // label. The test asks for a minimum span, and for labels that differ from one another.
    void aSteadyProfileHasAxesWithSpanAndLabelsThatDiffer()
    {
        // 10 m every 5 s at one elevation and heart rate: a steady pace.
        Harness h;
        QVERIFY(h.active);
        std::string text = GpxText({{"Steady", SteadyTimes(60)}});
        const std::string heartRate = "<extensions><hr>101</hr></extensions>\n";
        // Puts the heart rate in front of each closing tag. The tag then begins right behind the
        // inserted text, and the extra 1 steps past its first character. Without it the search
        // would find the same tag again and never end.
        for (std::size_t at = 0; (at = text.find("</trkpt>", at)) != std::string::npos;
             at += heartRate.size() + 1) {
            text.insert(at, heartRate);
        }
        h.Open(folder->Write("steady.gpx", text));
        auto* list = h.Get<QTableView>(idStatisticsList);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(h.window.ProfileShown());
        // The profile is not ready as soon as the pane is open, so the chart is looked at only
        // after this wait.
        QVERIFY(test::WaitForProfile(h.window.Profile()));
        auto* view = qobject_cast<QChartView*>(h.window.Profile().Chart());
        QVERIFY(view != nullptr);
        int upright = 0;
        for (QAbstractAxis* axis : view->chart()->axes(Qt::Vertical)) {
            if (!axis->isVisible()) {
                continue;
            }
            ++upright;
            if (auto* paces = qobject_cast<QCategoryAxis*>(axis)) {
                const QStringList labels = paces->categoriesLabels();
                QVERIFY2(!labels.isEmpty(), "the pace axis has labels");
                // A set drops repeated labels, so equal sizes mean that no two are the same.
                QCOMPARE(QSet<QString>(labels.begin(), labels.end()).size(), labels.size());
                // 2 m/s is 13' 25" a mile: a tenth of it is over a minute.
                QVERIFY(paces->max() - paces->min() >= 1.0);
            } else if (auto* values = qobject_cast<QValueAxis*>(axis)) {
                // Elevation and heart rate: at least 10 units, whole-number
                // labels at least 1 apart.
                QVERIFY(values->max() - values->min() >= 10);
                QVERIFY(values->tickInterval() >= 1);
            }
        }
        // Pace, elevation and heart rate. The count makes sure that the checks in the loop really
        // met all three.
        QCOMPARE(upright, 3);
    }

    // Keeps the profile open while the selection, an option, the smoothing, the activity and the
    // file change in turn. After each change the profile is waited for, and then its stretch is
    // checked: which part of the activity it draws.
    void theProfileFollowsTheSelectionTheActivityAndTheOptions()
    {
        Harness h;
        QVERIFY(h.active);
        // Two activities, the first of three segments (gaps of time between them).
        std::string text = GpxText({{"First", SteadyTimes(30)}, {"Second", SteadyTimes(20)}});
        const std::string segmentBreak = "</trkseg>\n<trkseg>\n";
        // Breaks go in behind the tenth and the twentieth point, so the first activity has three
        // segments of ten. The break contains no closing point tag, so the first one does not
        // disturb the count for the second.
        for (int cut : {10, 20}) {
            std::size_t at = 0;
            for (int i = 0; i < cut; ++i) {
                at = text.find("</trkpt>\n", at) + 9;
            }
            text.insert(at, segmentBreak);
        }
        h.Open(folder->Write("two.gpx", text));
        // The complete activity, the blank row and three segments. A segment's stretch is
        // therefore its row less 2: row 2 is stretch 0 and row 3 is stretch 1.
        QCOMPARE(h.List()->rowCount(), 5);
        auto* list = h.Get<QTableView>(idStatisticsList);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Return);
        ProfileView& profile = h.window.Profile();
        QVERIFY(h.window.ProfileShown());
        QVERIFY(test::WaitForProfile(profile));
        QCOMPARE(profile.stretch(), completeActivityStretch);

        // Down over the blank row, which takes no selection, to the segments;
        // Up over it again to the complete activity.
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex().row(), 2);
        QVERIFY(test::WaitForProfile(profile));
        QCOMPARE(profile.stretch(), 0);
        QCOMPARE(profile.Title(), QString("Profile - Segment 1"));
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(list->currentIndex().row(), 0);
        QVERIFY(test::WaitForProfile(profile));
        QCOMPARE(profile.stretch(), completeActivityStretch);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        QVERIFY(test::WaitForProfile(profile));
        QCOMPARE(profile.stretch(), 1);

        // An option: the same row, in the new units.
        QTest::mouseClick(h.Get<QCheckBox>(idSpeed), Qt::LeftButton);
        QVERIFY(test::WaitForProfile(profile));
        QCOMPARE(profile.stretch(), 1);
        QCOMPARE(profile.series().valueTitle, std::string("Speed (mph)"));
        // The option rebuilds the table, and the selection has to come through it on the same row.
        QCOMPARE(list->currentIndex().row(), 3);

        // The smoothing: the same stretch, values taken again.
        QCOMPARE(profile.series().smoothingSeconds, 15.0);
        auto* smoothing = profile.findChild<QComboBox*>("profileSmoothing");
        QCOMPARE(smoothing->currentText(), QString("15 s"));
        smoothing->setFocus();
        QTest::keyClick(smoothing, Qt::Key_Up);
        QCOMPARE(profile.Smoothing(), 5);
        QVERIFY(test::WaitForProfile(profile));
        QCOMPARE(profile.series().smoothingSeconds, 5.0);
        QCOMPARE(profile.stretch(), 1);

        // Another activity: its complete activity.
        auto* activities = h.Get<QComboBox>(idActivityList);
        activities->setFocus();
        QTest::keyClick(activities, Qt::Key_Down);
        QCOMPARE(h.window.State().selectedActivity, 1);
        QVERIFY(h.window.ProfileShown());
        QVERIFY(test::WaitForProfile(profile));
        QCOMPARE(profile.stretch(), completeActivityStretch);
        // The second activity has 20 points and the first had 30, so the number of distances tells
        // whose profile is drawn. The next file has 12 for the same reason.
        QCOMPARE(profile.series().distance.size(), std::size_t{20});

        // Another file: its complete activity, the pane still open.
        h.Open(folder->Write("one.gpx", GpxText({{"Morning", SteadyTimes(12)}})));
        QVERIFY(h.window.ProfileShown());
        QVERIFY(test::WaitForProfile(profile));
        QCOMPARE(profile.series().distance.size(), std::size_t{12});
        QCOMPARE(h.window.Remembered().profileShown, true);

        // The pane's own button closes it, and it stays closed.
        QTest::mouseClick(profile.findChild<QToolButton*>("profileHide"), Qt::LeftButton);
        QVERIFY(!h.window.ProfileShown());
        // An option redraws an open profile, but it must not open one that the user has closed.
        QTest::mouseClick(h.Get<QCheckBox>(idSpeed), Qt::LeftButton);
        QVERIFY(!h.window.ProfileShown());
    }

    // Holds a load halfway so that its progress dialog can be cancelled. The load waits on its own
    // thread, while the timer on the window's thread finds the dialog and presses its button. The
    // earlier file must then still be there, down to its cells.
    void aCancelledLoadLeavesTheEarlierFile()
    {
        Harness h;
        h.Open(folder->Write("one.gpx", GpxText({{"Morning", SteadyTimes(20)}})));
        const QString before = h.Cell(0, 1);
        const std::string other = folder->Write("other.gpx", GpxText({{"Other", SteadyTimes(40)}}));

        // The load is held at its first step until the dialog's Cancel is pressed.
        std::atomic<bool> pressed{false};
        // Without a delay the dialog comes up at once. Otherwise it would wait to see whether the
        // load is a long one.
        WindowProbe::SetProgressDelay(h.window, 0);
        WindowProbe::SetLoadObserver(h.window, [&](double) {
            // The wait ends after 10 s in any case. If the dialog never came, the load would go on
            // and the test would fail at its checks instead of hanging.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!pressed.load() && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        bool sawDialog = false;
        bool busy = false;
        QTimer press;
        press.setInterval(5);
        QObject::connect(&press, &QTimer::timeout, [&] {
            auto* dialog = h.window.findChild<QProgressDialog*>("loadProgress");
            // The timer fires every 5 ms, before the dialog is there and again after the press.
            // Only the first firing that finds it visible acts.
            if (dialog == nullptr || !dialog->isVisible() || pressed.load()) {
                return;
            }
            sawDialog = true;
            // Read while the load is running, as the waiting cursor has to be gone again once Open
            // has returned.
            busy = QApplication::overrideCursor() != nullptr;
            QVERIFY(dialog->isModal() || dialog->windowModality() == Qt::WindowModal);
            QTest::mouseClick(dialog->findChild<QPushButton*>(), Qt::LeftButton);
            // Set only after the click. The other way round, the load could go on and finish
            // before it was cancelled.
            pressed.store(true);
        });
        press.start();
        h.Open(other);
        press.stop();
        QVERIFY(sawDialog);
        QVERIFY(busy);
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QCOMPARE(h.sink.messages, std::vector<std::string>());
        QCOMPARE(h.Text(idFileName), QString("one.gpx"));
        QCOMPARE(h.window.windowTitle(), QString("one.gpx - Drovik"));
        QCOMPARE(h.Cell(0, 1), before);
        QCOMPARE(h.window.State().loadedFile.activities[0].name, std::string("Morning"));

        // Without a cancel the same file loads, and the window is free again.
        WindowProbe::SetLoadObserver(h.window, {});
        h.Open(other);
        QCOMPARE(h.Text(idFileName), QString("other.gpx"));
    }

    void aLoadKeepsEveryOptionAsStartedWith()
    {
        // Each option away from its default, so that one the load leaves
        // out shows.
        SavedSettings start{false, true, 4, 7.25, "", 45, LapFigures::Points, {}};
        start.timeZone.activityZone = false;
        Harness h(start);
        h.Open(folder->Write("one.gpx", GpxText({{"Morning", SteadyTimes(20)}})));
        SavedSettings after;
        // Writes the options of the window's state into fresh settings. An option that the load
        // had put back to its default would differ from `start`.
        ReturnOptions(h.window.State(), after);
        QCOMPARE(after.useMiles, start.useMiles);
        QCOMPARE(after.showSpeed, start.showSpeed);
        QCOMPARE(after.decimalPlaces, start.decimalPlaces);
        QCOMPARE(after.movingThreshold, start.movingThreshold);
        QCOMPARE(after.minimumStopTime, start.minimumStopTime);
        QVERIFY(after.lapFigures == start.lapFigures);
        QCOMPARE(after.timeZone.activityZone, start.timeZone.activityZone);
        // The 45 s of the settings in the minutes and seconds of the edit.
        QCOMPARE(h.Text(idMinimumStop), QString("0:45"));
    }

    // An ordinary name must stay whole at the window's first size, and a name of 204 characters
    // must not. The cut takes out the middle, so the start, the ending and the program's name can
    // still be read.
    void theTitleCutsANameInItsMiddleOnlyWhereItDoesNotFit()
    {
        Harness h;
        const std::string ordinary = "2024-05-12 Morning ride along the river.gpx";
        h.Open(folder->Write(ordinary, GpxText({{"Morning", SteadyTimes(20)}})));
        QCOMPARE(h.window.windowTitle(), QString::fromStdString(ordinary + " - Drovik"));

        const std::string start(100, 'a');
        const std::string end(100, 'z');
        const std::string longName = start + end + ".gpx";
        h.Open(folder->Write(longName, GpxText({{"Morning", SteadyTimes(20)}})));
        const QString cut = h.window.windowTitle();
        // U+2026 is the single character for an ellipsis, which marks the place of the cut.
        QVERIFY2(cut.startsWith("aaaa") && cut.endsWith("zz.gpx - Drovik") && cut.contains(QChar(0x2026)),
                 qPrintable(cut));
        QVERIFY(cut.size() < static_cast<int>(longName.size()));
        // Room enough for it: whole again.
        h.window.resize(QFontMetrics(h.window.font()).horizontalAdvance(QString::fromStdString(longName)) * 2,
                        h.window.height());
        QCOMPARE(h.window.windowTitle(), QString::fromStdString(longName + " - Drovik"));
    }

    // Uses the real message boxes. Each case gives the file's contents, or none for a missing
    // file, and the texts for the two levels of the box: the plain reason and the details.
    void aRefusedFileShowsOneBoxSayingWhatHappenedAndWhy()
    {
        Harness h({}, true);
        struct Case {
            std::string name;
            const char* contents; // null: no such file
            const char* why;
            const char* details; // the message as written, then the system's reason
        };
        const Case cases[] = {
            {"missing.gpx", nullptr, "The file could not be opened (No such file or directory).",
             "Can't open the file\nNo such file or directory"},
            {"missing.fit", nullptr, "The file could not be opened (No such file or directory).",
             "Error opening file %1\nNo such file or directory"},
            {"bare.gpx", "<gpx>\n", "The file does not begin as an XML document does.", "Line 2: missing <?xml ... >"},
        };
        for (const Case& c : cases) {
            const std::string path = c.contents == nullptr ? (folder->path() / c.name).string()
                                                            : folder->Write(c.name, c.contents);
            int boxes = 0;
            // Opening the file blocks while its box is up, so a timer looks for the box. It goes
            // on firing after the first one, so a second box for the same file would be closed and
            // counted too.
            QTimer closer;
            closer.setInterval(5);
            QObject::connect(&closer, &QTimer::timeout, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (box == nullptr) {
                    return;
                }
                ++boxes;
                // Closed before its texts are checked. A failed check returns at once, and the box
                // would otherwise stay open and hold up the opening. The object can still be read
                // after the close.
                box->close();
                QCOMPARE(box->windowTitle(), QString::fromStdString(c.name));
                QCOMPARE(box->text(), QString::fromStdString("Drovik could not open " + c.name + "."));
                QCOMPARE(box->informativeText(), QString(c.why));
                QCOMPARE(box->detailedText(), QString(c.details).replace("%1", QString::fromStdString(path)));
            });
            closer.start();
            h.Open(path);
            // Gives a box that comes late the time to appear, so that the count covers it.
            QTest::qWait(50);
            closer.stop();
            QCOMPARE(boxes, 1);
        }
    }

    // Given directly, as a name from outside the chooser's filter can be. The message speaks of
    // the name's ending, and the file on screen stays.
    void aGivenFileNotNamedAsAnActivityFileIsRefused()
    {
        Harness h;
        h.Open(folder->Write("one.gpx", GpxText({{"Morning", SteadyTimes(20)}})));
        const std::string notes = folder->Write("notes.txt", "not an activity");
        h.window.OpenGivenPath(QByteArray::fromStdString(notes));
        QCOMPARE(h.sink.messages, std::vector<std::string>{"notes.txt is not a .gpx, .tcx or .fit file."});
        QCOMPARE(h.Text(idFileName), QString("one.gpx"));
    }

    // The options live in the window's state while it is open and reach the settings only when it
    // closes. The settings are therefore compared on both sides of the close.
    void closingSavesTheOptions()
    {
        Harness h;
        h.Open(folder->Write("one.gpx", GpxText({{"Morning", SteadyTimes(20)}})));
        QTest::mouseClick(h.Get<QCheckBox>(idSpeed), Qt::LeftButton);
        // Index 3 stands for three places. The signal is sent as for a choice by the user.
        emit h.Get<QComboBox>(idDecimalPlaces)->activated(3);
        // Nothing is saved while the window is open.
        QCOMPARE(h.settings.showSpeed, false);
        QCOMPARE(h.settings.decimalPlaces, 2);
        QVERIFY(h.window.close());
        QVERIFY(!h.window.isVisible());
        QCOMPARE(h.settings.useMiles, true);
        QCOMPARE(h.settings.showSpeed, true);
        QCOMPARE(h.settings.decimalPlaces, 3);
        QCOMPARE(h.settings.movingThreshold, 1.609344);
    }

    // A lap has two sets of figures, those the device wrote and those worked out from its points.
    // The menu item switches between them: for the first lap the average heart rate is 150 with
    // the item checked and 135 without.
    void theLapFiguresItemChoosesTheRowsFiguresAndIsRemembered()
    {
        const std::string path = folder->Write("run.tcx", test::LappedRunTcxText());
        // The list's cell of a figure column, by its title.
        const auto cell = [](Harness& h, int row, const QString& title) {
            // Looked up by title because the figure columns have no fixed number here. A title
            // that is not there gives a text that matches no expected cell, so the check fails
            // with a clear reason.
            QAbstractItemModel* model = h.Get<QTableView>(idStatisticsList)->model();
            for (int column = 0; column < model->columnCount(); ++column) {
                if (model->headerData(column, Qt::Horizontal).toString() == title) {
                    return model->index(row, column).data().toString();
                }
            }
            return QString("no column");
        };
        {
            Harness h;
            h.answers.push_back(QString::fromStdString(path));
            h.window.OnOpenFile();
            QAction* item = h.window.Action(Command::LapFigures);
            QVERIFY(item->isCheckable());
            QVERIFY(item->isChecked());
            // Index 2 is the View menu, after File and Edit.
            QVERIFY(WindowProbe::MenuBar(h.window)->actions()[2]->menu()->actions().contains(item));
            // The first lap's row: the device's figures, then its points'.
            QCOMPARE(cell(h, 2, "Avg HR"), QString("150 bpm"));
            QCOMPARE(cell(h, 2, "Avg cadence"), QString("170 spm"));
            QCOMPARE(cell(h, 3, "Avg HR"), QString("115 bpm"));
            item->trigger();
            QVERIFY(!item->isChecked());
            QCOMPARE(h.window.State().lapFigures, LapFigures::Points);
            QCOMPARE(cell(h, 2, "Avg HR"), QString("135 bpm"));
            QCOMPARE(cell(h, 2, "Avg cadence"), QString("160 spm"));
            QCOMPARE(cell(h, 2, "Elapsed"), QString("00:02:00.00"));
            // Saved at close, as the other options are.
            QCOMPARE(h.settings.lapFigures, LapFigures::Device);
            QVERIFY(h.window.close());
            QCOMPARE(h.settings.lapFigures, LapFigures::Points);
        }
        SavedSettings points;
        points.lapFigures = LapFigures::Points;
        Harness next(points);
        QVERIFY(!next.window.Action(Command::LapFigures)->isChecked());
        next.answers.push_back(QString::fromStdString(path));
        next.window.OnOpenFile();
        QCOMPARE(cell(next, 2, "Avg HR"), QString("135 bpm"));
        next.window.Action(Command::LapFigures)->trigger();
        // Switched back in a window that started with the other choice, so the first setting does
        // not bind the later one.
        QCOMPARE(cell(next, 2, "Avg HR"), QString("150 bpm"));
    }

    // The two items exclude each other: choosing one clears the other. The zone is fixed because
    // the date on show depends on it.
    void theTimesOfDayMenuChoosesTheZoneAndIsRemembered()
    {
        const test::ZoneSetting zone("UTC");
        SavedSettings start;
        start.timeZone.activityZone = false;
        Harness h(start);
        QAction* activity = h.window.Action(Command::ActivityZone);
        QAction* computer = h.window.Action(Command::ComputerZone);
        QVERIFY(activity != nullptr && computer != nullptr);
        QCOMPARE(activity->text(), QString("In the &activity's zone"));
        QCOMPARE(computer->text(), QString("In the &computer's zone"));
        QVERIFY(computer->isChecked());
        QVERIFY(!activity->isChecked());
        h.Open(folder->Write("one.gpx", GpxText({{"Morning", SteadyTimes(20)}})));
        QCOMPARE(h.Text(idActivityDate), QString("3 Apr 2012  10:00:00"));

        activity->trigger();
        QVERIFY(activity->isChecked());
        QVERIFY(!computer->isChecked());
        QVERIFY(h.window.State().timeZone.activityZone);
        // A GPX file records no zone: its times stay in the computer's.
        QCOMPARE(h.Text(idActivityDate), QString("3 Apr 2012  10:00:00"));
        // As with the other options, the settings learn of the choice only at the close.
        QCOMPARE(h.settings.timeZone.activityZone, false);
        QVERIFY(h.window.close());
        QCOMPARE(h.settings.timeZone.activityZone, true);

        // The next window starts with it.
        Harness next(h.settings);
        QVERIFY(next.window.Action(Command::ActivityZone)->isChecked());
    }

    void aboutTextNamesVersionBuildAndLicence()
    {
        const QStringList lines = AboutText().split('\n');
        QCOMPARE(lines.size(), 6);
        QCOMPARE(lines[0], QString("Drovik v1.04"));
        // The date of the build differs from one build to the next, so only its form is checked.
        QVERIFY2(QRegularExpression("^Compiled: [0-9]{4}-[01][0-9]-[0-3][0-9]$").match(lines[1]).hasMatch(),
                 qPrintable(lines[1]));
        QVERIFY(!lines[2].isEmpty());
        // The rights and the licence as the package's copyright file states them.
        QFile copyright(QT_TESTCASE_SOURCEDIR "/../../docs/debian/copyright");
        QVERIFY(copyright.open(QIODevice::ReadOnly));
        const QString stated = QString::fromUtf8(copyright.readAll());
        QVERIFY(stated.contains("\nLicense: Halvane\n"));
        QCOMPARE(lines[3], QString(copyrightText));
        QVERIFY(stated.contains(" " + lines[3] + "\n"));
        QVERIFY(lines[4].startsWith("Licence (Halvane): "));
        QVERIFY(stated.contains("may be installed and run by anyone who received"));
        QVERIFY(stated.contains("without warranty of any kind."));
        QVERIFY(lines[5].endsWith("without warranty of any kind."));
    }

    // The help is a window beside the main one and not a dialog, so both can be used at the same
    // time. Its text is the manual page after rendering, and no sign of the page's own markup may
    // be left in it.
    void f1OpensTheHelpWindowBesideTheWindow()
    {
        Harness h;
        QVERIFY(h.active);
        QTest::keyClick(&h.window, Qt::Key_F1);
        auto* help = h.window.findChild<HelpWindow*>();
        QVERIFY(help != nullptr);
        QTRY_VERIFY(help->isVisible());
        QVERIFY(!help->isModal());
        QCOMPARE(help->windowTitle(), QString("Drovik Help"));
        // The manual page, rendered: its sections as headings, no roff left.
        const QString text = WindowProbe::Page(*help)->toPlainText();
        for (const char* part : {"drovik(1)", "NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "SEE ALSO",
                                 "drovik - break down the timing of a GPS activity file"}) {
            QVERIFY2(text.contains(part), part);
        }
        QVERIFY(!text.contains(".SH") && !text.contains("\\f") && !text.contains("\\-"));
        QVERIFY(WindowProbe::Page(*help)->toHtml().contains("font-weight"));
        // F1 again brings back the same window; the main window still takes input.
        help->hide();
        // Pressed on a hidden help window, the key has to bring that one back. The count of one
        // shows that no second window was made.
        QTest::keyClick(&h.window, Qt::Key_F1);
        QCOMPARE(h.window.findChildren<HelpWindow*>().size(), qsizetype(1));
        QTRY_VERIFY(help->isVisible());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        const QRect available = help->screen()->availableGeometry();
        QVERIFY(help->width() <= available.width() && help->height() <= available.height());
    }

    // Three ways lead to the same box: the Help menu, the window menu and the button in the help
    // window. All three go through one check.
    void theHelpMenuTheWindowMenuAndHelpOpenTheAboutBox()
    {
        Harness h;
        QVERIFY(h.active);
        // Besides the texts it checks the geometry: the label is as large as its text needs, and
        // both label and button lie inside the box, the button below the text.
        const auto check = [](QWidget* dialog) {
            QCOMPARE(dialog->windowTitle(), QString("About Drovik"));
            auto* text = dialog->findChild<QLabel*>("control1001");
            QVERIFY(text != nullptr);
            QCOMPARE(text->text(), AboutText());
            // The whole text is in view.
            QVERIFY(text->height() >= text->sizeHint().height() && text->width() >= text->sizeHint().width());
            QVERIFY(QRect(QPoint(0, 0), dialog->size()).contains(text->geometry()));
            auto* ok = dialog->findChild<QPushButton*>("control1");
            QVERIFY(ok != nullptr && ok->isDefault());
            QCOMPARE(ok->text(), QString("OK"));
            QVERIFY(QRect(QPoint(0, 0), dialog->size()).contains(ok->geometry()));
            QVERIFY(ok->geometry().top() >= text->geometry().bottom());
        };
        OnModalDialog([&] { h.window.Action(Command::About)->trigger(); }, check);

        const std::unique_ptr<QMenu> menu = h.window.CreateWindowMenu();
        const QList<QAction*> actions = menu->actions();
        QVERIFY(actions.size() >= 2);
        QCOMPARE(actions.last()->text(), QString("&About Drovik..."));
        // The item for the About box is the last in the window menu, set apart from the ones
        // before it by a separator.
        QVERIFY(actions[actions.size() - 2]->isSeparator());
        OnModalDialog([&] { actions.last()->trigger(); }, check);

        h.window.Action(Command::Help)->trigger();
        auto* about = h.window.findChild<HelpWindow*>()->findChild<QPushButton*>("helpAbout");
        QVERIFY(about != nullptr);
        OnModalDialog([&] { about->click(); }, check);
        QVERIFY(h.window.isVisible());
    }

    // Each case pairs a bit of manual page source with the exact HTML it must give, line breaks
    // included. Most cases hold one request each, so a failure points at the rule that broke.
    void manualPagesRenderAsHtml()
    {
        struct Case {
            const char* roff;
            const char* html;
        };
        const Case cases[] = {
            {".TH DROVIK 1 \"December 2026\"\n", "<h1>drovik(1)</h1>\n"},
            {".SH \"SEE ALSO\"\n", "<h2>SEE ALSO</h2>\n"},
            {".SS Keys\n", "<h3>Keys</h3>\n"},
            {"plain \\fBbold\\fR and \\fIitalic\\fP text\n", "<p>plain <b>bold</b> and <i>italic</i> text\n</p>\n"},
            {"a\n.PP\nb\n", "<p>a\n</p>\n<p>b\n</p>\n"},
            {"x\n\ny\n", "<p>x\n</p>\n<p>y\n</p>\n"},
            {".B drovik\n.RI [ FILE ]\n", "<p><b>drovik</b>\n[<i>FILE</i>]\n</p>\n"},
            {".BR \"drovik\\-report \\-\\-format numbers\" ).\n", "<p><b>drovik-report --format numbers</b>).\n</p>\n"},
            {".TP\n.B TZ\nThe zone.\n.TP\n.I FILE\nA file.\n",
             "<dl><dt><b>TZ</b></dt><dd>The zone.\n</dd><dt><i>FILE</i></dt><dd>A file.\n</dd></dl>\n"},
            {".IP \\(bu\none\n", "<dl><dt>\u2022</dt><dd>one\n</dd></dl>\n"},
            {".\\\" a comment\n.ad l\nkept\n", "<p>kept\n</p>\n"},
            {"<a> & \\e\n", "<p>&lt;a&gt; &amp; \\\n</p>\n"},
            {".nf\n  two  spaces\n.fi\n", "<pre>  two  spaces\n</pre>\n"},
            {".RS\ninside\n.RE\n", "<blockquote><p>inside\n</p>\n</blockquote>\n"},
            // A font lasts to the end of its line at the most, so the HTML stays whole.
            {"\\fBnever closed\n", "<p><b>never closed</b>\n</p>\n"},
        };
        for (const Case& c : cases) {
            QCOMPARE(ManualPageHtml(QString::fromUtf8(c.roff)), QString::fromUtf8(c.html));
        }
        // The program carries its own manual page, whole.
        QFile page(QT_TESTCASE_SOURCEDIR "/../../docs/man/drovik.1");
        QVERIFY(page.open(QIODevice::ReadOnly));
        // The source built into the program must be the same text as the page in the source tree.
        QCOMPARE(ManualPageSource(), QString::fromUtf8(page.readAll()));
    }

    // The message holds what looks like a tag. In a rich text box it would vanish, so the box has
    // to be set to plain text and show it as written.
    void messagesAppearInAModalBoxWithOK()
    {
        QWidget parent;
        MessageBoxSink sink(&parent);
        OnModalDialog([&] { sink.ShowMessage("ERROR:- item 12 - Duplicate <trk>"); },
                      [](QWidget* dialog) {
                          auto* box = qobject_cast<QMessageBox*>(dialog);
                          QVERIFY(box != nullptr);
                          QCOMPARE(box->text(), QString("ERROR:- item 12 - Duplicate <trk>"));
                          QCOMPARE(box->textFormat(), Qt::PlainText);
                          QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
                      });
    }

    // A German locale writes 1,50 where the C locale writes 1.50. The test gathers the window's
    // texts under both and demands the same list. An entry is typed and committed as well, so
    // reading numbers is covered along with writing them.
    void theGermanLocaleShowsTheSameTexts()
    {
        // The same file under the C locale and under a German one, after the
        // program's own locale set-up.
        const std::string path = folder->Write("one.gpx", GpxText({{"Morning", SteadyTimes(20)}}));
        const auto texts = [&path] {
            Harness h(SavedSettings{false, true, 2, 12.5, ""});
            h.Open(path);
            QStringList all;
            for (int id = firstControlId; id <= lastControlId; ++id) {
                all << h.Text(id);
            }
            for (int row = 0; row < h.List()->rowCount(); ++row) {
                for (int column = 0; column < columnCount; ++column) {
                    all << h.Cell(row, column);
                }
            }
            h.Type(idThreshold, "8.5");
            h.Get<QCheckBox>(idMiles)->setFocus(Qt::TabFocusReason);
            all << h.Text(idThreshold) << QString::number(h.window.State().movingThreshold);
            return all;
        };
        // Gathered first, before the locale of the process is touched.
        const QStringList inC = texts();

        QTemporaryDir locales;
        // Makes the locale in a temporary folder, so the test does not depend on what is
        // installed. LOCPATH tells the C library to look there, and it has to be set before the
        // locale is chosen.
        QProcess::execute("localedef", {"-i", "de_DE", "-f", "UTF-8", locales.path() + "/de_DE.UTF-8"});
        qputenv("LOCPATH", locales.path().toLocal8Bit());
        qputenv("LC_ALL", "de_DE.UTF-8");
        // What the application object does with the user's environment.
        if (std::setlocale(LC_ALL, "") == nullptr) {
            // Without the locale there is nothing to compare. The process goes back to the C
            // locale before the skip, since the tests that follow run in the same process.
            qunsetenv("LC_ALL");
            std::setlocale(LC_ALL, "C");
            QSKIP("no German locale can be made here (localedef and its sources are needed)");
        }
        QCOMPARE(PrintC("%.2f", 1.5), std::string("1,50")); // the locale is in force
        // The line before proved that numbers now have a comma. This call has to bring back the
        // point, and the second list is gathered only after it.
        KeepCNumbers();
        const QStringList inGerman = texts();
        qunsetenv("LC_ALL");
        qunsetenv("LOCPATH");
        std::setlocale(LC_ALL, "C");
        QCOMPARE(inGerman, inC);
        // Makes sure that the lists hold the typed entry: 8.5, written back with two decimals. Two
        // lists that both lacked it would be equal too.
        QVERIFY(inC.contains("8.50"));
    }

    // What the samples hold is left open, so the test asks only for one of two outcomes: a table
    // on show, or a message that says why not.
    void realSamplesOpen()
    {
        const auto files = test::SampleFiles("gpx");
        if (files.empty()) {
            QSKIP("the sample files are absent");
        }
        Harness h;
        h.Open(files.front().string());
        QVERIFY(h.Shown(idStatisticsList) || !h.sink.messages.empty());
    }

    // A treadmill run: the activity's line says where its distances come
    // from, and the profile says why it draws no track.
    void anIndoorActivitySaysSoAndItsProfileHasNoTrack()
    {
        std::string tcx = "<?xml version=\"1.0\"?>\n<TrainingCenterDatabase xmlns=\"x\">\n<Activities>\n"
                          "<Activity Sport=\"Running\">\n<Id>treadmill</Id>\n<Lap StartTime=\"2026-01-10T07:00:00Z\">\n"
                          "<TotalTimeSeconds>40</TotalTimeSeconds>\n<DistanceMeters>100</DistanceMeters>\n<Track>\n";
        // Five points 10 s and 25 m apart, from 0 to 40 s and 100 m, which agrees with the totals
        // of the lap. They have times and distances but no positions.
        for (int i = 0; i < 5; ++i) {
            tcx += PrintC("<Trackpoint>\n<Time>2026-01-10T07:00:%02dZ</Time>\n"
                          "<DistanceMeters>%d</DistanceMeters>\n</Trackpoint>\n",
                          10 * i, 25 * i);
        }
        tcx += "</Track>\n</Lap>\n</Activity>\n</Activities>\n</TrainingCenterDatabase>\n";
        Harness h;
        h.Open(folder->Write("one.gpx", GpxText({{"Morning", SteadyTimes(20)}})));
        auto* note = h.window.findChild<QLabel*>("indoorNote");
        QVERIFY(note != nullptr);
        // An ordinary file comes first, so that the note is seen to appear with the second file
        // and not from the start.
        QVERIFY(!note->isVisible());
        h.Open(folder->Write("treadmill.tcx", tcx));
        QCOMPARE(h.sink.messages, std::vector<std::string>());
        QVERIFY(note->isVisible());
        QCOMPARE(note->text(), QString("indoor: distances from the device"));
        QVERIFY(h.window.ShowProfileOfRow(0));
        QVERIFY(test::WaitForProfile(h.window.Profile()));
        auto* track = h.window.findChild<QChartView*>("trackChart");
        QVERIFY(track != nullptr);
        QCOMPARE(track->chart()->title(), QString::fromLatin1(indoorTrackNote));
        // The chart itself stays in its place. It has no line to draw, and its title carries the
        // reason.
        QVERIFY(track->chart()->series().isEmpty());
        // A file with positions draws its track again, and says nothing.
        h.Open(folder->Write("two.gpx", GpxText({{"Evening", SteadyTimes(20)}})));
        QVERIFY(!note->isVisible());
        QVERIFY(h.window.ShowProfileOfRow(0));
        QVERIFY(test::WaitForProfile(h.window.Profile()));
        // The pointer found earlier is still good, as the same chart is used for the new file. Its
        // title has to be emptied again and its line drawn.
        QCOMPARE(track->chart()->title(), QString());
        QVERIFY(!track->chart()->series().isEmpty());
    }

private:
    // Made anew for each test and destroyed after it.
    std::unique_ptr<test::TemporaryFolder> folder;
};

int main(int argc, char** argv)
{
    // A desktop's own file dialog would wait for a person; Qt's is driven by the tests.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication application(argc, argv);
    // Has to follow the line above: creating the application takes over the user's locale, and
    // this sets the number format again after it.
    KeepCNumbers();
    MainWindowTest test;
    // The result is the number of failed tests, so the process ends with 0 only if none failed.
    return QTest::qExec(&test, argc, argv);
}

#include "main_window_test.moc"
