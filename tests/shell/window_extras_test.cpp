/*
 * Drives the main window and its extras as a user would, by clicks, keys, drops and menu actions,
 * and checks copying, saving, column choice, opening by drop, the lists on the tabs and the
 * profile pane. Before a test runs, a fresh folder gets the fixture ride.gpx; the test then builds
 * a Harness, whose callback answers for the file dialog, and compares texts, state and messages.
 * Saved files are held against the output of the report program, run as a process. Profiles are
 * built on another thread, so a test waits before it reads the series, and BuildGate holds a build
 * where the order of events matters.
 */
#include "analysis/channel_figures.h"
#include "model/message_sink.h"
#include "model/text.h"
#include "model/thread_start.h"
#include "model/window_state.h"
#include "presentation/profile_series.h"
#include "shell/main_window.h"
#include "shell/process_locale.h"
#include "shell/profile_view.h"
#include "profile_wait.h"
#include "shell/table_actions.h"
#include "shell/settings_store.h"
#include "shell/window_extras.h"
#include "window_probe.h"
#include "support/test_support.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QAbstractScrollArea>
#include <QMimeData>
#include <QProcess>
#include <QTabWidget>
#include <QTableView>
#include <QUrl>
#include <QtTest>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <numeric>
#include <string>
#include <vector>

using namespace drovik;

namespace {

// One point of a fixture: seconds after 10:00 and metres north of the start.
struct Fix {
    // Whole seconds, which GpxText turns into a time of day: 100 becomes 10:01:40.
    int t = 0;
    // The longitude is the same for every fix, so two fixes with the same value here stand on the
    // same spot and make a stop.
    double north = 0;
};

// A GPX file of one track per entry, each of the given segments.
std::string GpxText(const std::vector<std::vector<std::vector<Fix>>>& tracks)
{
    // The tracks only add lines between this opening and the closing tag, so an empty list still
    // gives a complete document.
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"test\">\n";
    int number = 0;
    for (const auto& segments : tracks) {
        // Tracks are numbered from 1 through the whole file. The test of names that read as
        // formulas looks for the text Track 1 and puts its own name there.
        text += PrintC("<trk>\n<name>Track %d</name>\n", ++number);
        for (const auto& points : segments) {
            text += "<trkseg>\n";
            for (const Fix& fix : points) {
                // A degree of latitude is taken as 111132 m, so 10 m north adds about 0.00009
                // degrees, well within the seven decimals written. The elevation comes from an
                // integer division and rises one metre every ten seconds: t = 35 gives 303 and t =
                // 100 gives 310. That is what gives the table its ascent and descent columns.
                text += PrintC("<trkpt lat=\"%.7f\" lon=\"0.0000000\">\n<ele>%d.0</ele>\n"
                               "<time>2012-04-03T%02d:%02d:%02dZ</time>\n</trkpt>\n",
                               46.0 + fix.north / 111132.0, 300 + fix.t / 10, 10 + fix.t / 3600, fix.t / 60 % 60,
                               fix.t % 60);
            }
            text += "</trkseg>\n";
        }
        text += "</trk>\n";
    }
    return text + "</gpx>\n";
}

// Two segments at 2 m/s, the first with a stop of 20 s in its middle.
const std::vector<std::vector<Fix>> twoSegments = {
    {{0, 0}, {5, 10}, {10, 20}, {20, 20}, {30, 20}, {35, 30}, {40, 40}},
    {{100, 40}, {105, 50}, {110, 60}, {115, 70}},
};

// A shown main window with its own settings, message sink and file chooser. Members are built in
// the order declared and destroyed in reverse, so settings, sink and answer, which the window is
// given or asks for, have to stand above window, and extras, which is found inside the window,
// below it.
struct Harness {
    Harness()
        : window(settings, &sink, [this](QWidget*, const QString&) { return answer; }),
          extras(window.findChild<WindowExtras*>())
    {
        // Focus and typed keys depend on an active window, so it is activated and waited for here.
        // The outcome is only stored, because a failed check in a constructor would not end the
        // test; tests that rely on activation check active themselves.
        window.show();
        window.activateWindow();
        active = QTest::qWaitForWindowActive(&window);
    }

    void Open(const std::string& path)
    {
        // The chooser given to the window reads answer at the moment it is called, so the path has
        // to be set before OnOpenFile asks for it.
        answer = QString::fromStdString(path);
        window.OnOpenFile();
    }

    QTableView* List() { return qobject_cast<QTableView*>(window.Control(idStatisticsList)); }
    QString FileName() { return qobject_cast<QLabel*>(window.Control(idFileName))->text(); }

    // The list's text as the eye reads it: titles and cells from the widget.
    QString ShownTable()
    {
        QAbstractItemModel* model = List()->model();
        QString text;
        // Row -1 stands for the titles, which lets one loop write them and the cells alike: tabs
        // between columns and a newline after each row, the last one included. This is the layout
        // that a copied table is compared with.
        for (int row = -1; row < model->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < model->columnCount(); ++column) {
                cells.append(row < 0 ? model->headerData(column, Qt::Horizontal).toString()
                                     : model->index(row, column).data().toString());
            }
            text += cells.join('\t') + '\n';
        }
        return text;
    }

    // Drops files on the window, or on one of its controls.
    void Drop(const QList<QUrl>& urls, QWidget* target = nullptr)
    {
        target = target != nullptr ? target : &window;
        // Both events only point to this object, so it has to live until the drop has been
        // delivered. sendEvent returns after the handling is done, which makes a local enough.
        QMimeData data;
        data.setUrls(urls);
        // The first address is offered as plain text too. A line edit takes dropped text as
        // typing, and the test that drops on the threshold edit needs this to show that the window
        // steps in first.
        data.setText(urls.isEmpty() ? QString() : urls.front().toString());
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // Drops that end in a refusal must pass here as well: the window accepts them on entering
        // and refuses them, with a message, at the drop. A failed check returns from this helper,
        // not from the test that called it.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
    }

    // Rows are those of the model: 0 is the complete activity, 1 the blank row, and the segments
    // follow, so row 3 is Segment 2.
    void DoubleClickRow(int row)
    {
        QTableView* list = List();
        // The rectangle is in the coordinates of the viewport, which is why the clicks are sent
        // there and not to the list itself.
        const QRect cell = list->visualRect(list->model()->index(row, 1));
        // The click first: a double click counts on the row that the press chose.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    }

    // Brings a check box to the wanted state by a click, so that the window reacts as it does to a
    // user. A box already in that state is left alone and nothing is recomputed, so a test that
    // needs a new build must ask for a real change.
    void Check(int id, bool checked)
    {
        auto* box = qobject_cast<QCheckBox*>(window.Control(id));
        if (box->isChecked() != checked) {
            // The point lies near the left edge, on the box itself. The middle of a wide widget
            // may be past the end of its text, where a click does not count.
            QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(4, box->height() / 2));
        }
    }

    // Types into an edit of the window and presses Enter. The window is made
    // active first, since the profile takes the activation when it opens.
    void Enter(int id, const QString& text)
    {
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* edit = qobject_cast<QLineEdit*>(window.Control(id));
        // The edit needs the focus before it gets keys, and selecting everything makes the new
        // text replace the old entry instead of being added to it. The return key then commits it.
        edit->setFocus(Qt::TabFocusReason);
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    // Returns a copy, so the flags stay comparable after the next build. There is one flag for
    // each point of the stretch shown, and it is 1 when the leg that ends at that point counts as
    // stopped. Wait for the build before calling it.
    std::vector<std::uint8_t> ProfileStops() { return extras->Profile().series().stopped; }

    SavedSettings settings;
    RecordingMessageSink sink;
    // The path that the chooser gives next. The chooser reaches it through the Harness's own
    // address, so a Harness has to stay where it was built.
    QString answer;
    MainWindow window;
    WindowExtras* extras = nullptr;
    // False when the window did not become active in time. Tests that send keys or watch the
    // activation verify it first, so that they fail there and not at a later, puzzling step.
    bool active = false;
};

// A file that cannot be opened gives the same empty result as an empty file, so compare against
// content known not to be empty.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Holds the profile builds on their thread until released, so that a test
// can act while one is under way.
class BuildGate {
public:
    // The builder's observer: waits here while the gate is shut.
    void Pass()
    {
        // The arrival is counted and announced before the wait, which is how WaitForBuild learns
        // that the build has reached this point. The wait releases the mutex, so the test's thread
        // can take it, and the condition keeps a stray wake-up from letting the build through.
        std::unique_lock<std::mutex> lock(mutex_);
        ++arrived_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    // True once a build waits at the gate.
    bool WaitForBuild()
    {
        // The count is not reset, so this asks whether any build has arrived since the gate was
        // made, not whether a new one has. After 20 s without one it returns false, and the test
        // fails instead of hanging.
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return arrived_ > 0; });
    }
    void Open()
    {
        // The flag is set under the mutex, so a build that is just about to wait cannot miss it.
        // The gate does not shut again: later builds pass at once, and opening it twice, by the
        // test and then by its scope guard, does no harm.
        const std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    // Shared by both sides, the build waiting for the gate and the test waiting for an arrival,
    // which is why notify_all is used.
    std::condition_variable changed_;
    // Guarded by mutex_, as is open_.
    int arrived_ = 0;
    bool open_ = false;
};

// Thirty points 10 m apart, one every 5 s.
std::vector<Fix> LongerRide()
{
    std::vector<Fix> points;
    // The last point, k = 29, is at 145 s and 290 m, so the ride keeps a steady 2 m/s with no
    // stop.
    for (int k = 0; k < 30; ++k) {
        points.push_back({5 * k, 10.0 * k});
    }
    return points;
}

// QtTest runs the private slots as tests, except init and cleanup, which it calls before and after
// each of them, so no test meets files that another one wrote. Q_OBJECT in a source file needs the
// matching .moc file included at its end.
class WindowExtrasTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        folder = std::make_unique<test::TemporaryFolder>();
        // One track, so the file has one activity: 11 points, 70 m, a stop of 20 s and a pause of
        // 60 s between its two segments. Most expected numbers below come from these.
        ride = folder->Write("ride.gpx", GpxText({twoSegments}));
    }
    void cleanup() { folder.reset(); }

    void theListsMenuOffersCopySaveAndTheProfile()
    {
        Harness h;
        QVERIFY(h.extras != nullptr);
        h.Open(ride);
        // Row 3 is Segment 2, and the menu's profile item is bound to the row given: triggering it
        // below shows that segment. The tests reach the items by position: 0 copies, 1 saves, 2
        // shows the profile and 3 holds the columns.
        const std::unique_ptr<QMenu> menu = h.extras->CreateTableMenu(3);
        const QList<QAction*> actions = menu->actions();
        QCOMPARE(actions.size(), 4);
        QVERIFY(actions[3]->menu() != nullptr);
        QCOMPARE(actions[3]->text(), QString("Columns"));
        QCOMPARE(actions[0]->text(), QString("Copy table"));
        QCOMPARE(actions[0]->shortcut(), QKeySequence(QKeySequence::Copy));
        QCOMPARE(actions[1]->text(), QString("Save table as CSV..."));
        QCOMPARE(actions[2]->text(), QString("Show profile"));
        QCOMPARE(h.List()->contextMenuPolicy(), Qt::CustomContextMenu);
        // The action is triggered without showing the menu, whose own event loop would hold up the
        // test.
        actions[2]->trigger();
        QVERIFY(h.window.ProfileShown());
        QCOMPARE(h.extras->Profile().Title(), QString("Profile - Segment 2"));
        // The blank row has no profile to show.
        QVERIFY(!h.extras->CreateTableMenu(1)->actions()[2]->isEnabled());
    }

    void theFigureColumnsShowWhatTheActivityHasAndTheMenuHidesThem()
    {
        Harness h;
        h.Open(ride);
        // The file's elevations give the ascent and descent; every activity
        // has an elapsed time, and its points, hidden at first.
        QCOMPARE(h.List()->model()->columnCount(), columnCount + 3);
        // The file has no heart rate: the loaded points get one each here.
        Activity& activity = const_cast<WindowState&>(h.window.State()).loadedFile.activities[0];
        // One value is pushed for each point, since a channel's column runs parallel to the
        // points. The 11 points get 100 to 110, hence the maximum of 110 bpm checked below.
        for (std::size_t k = 0; k < activity.points.size(); ++k) {
            activity.channels.column(Channel::HeartRate).push_back(static_cast<float>(100 + k));
        }
        // The table shows figures computed beforehand, so values written straight into the
        // activity count only after this call and after a rebuild of the table.
        ComputeChannelFigures(activity);
        h.window.SetFigureColumnHidden(ChannelFigureColumn(Channel::Power, ChannelFigure::Average), false); // rebuilds the table

        const QStringList shown{"Avg HR", "Max HR", "Ascent", "Descent", "Elapsed"};
        QAbstractItemModel* model = h.List()->model();
        // Three columns before, and now the average and maximum heart rate as well. Average power,
        // just allowed by name, adds none, because the activity has no power.
        QCOMPARE(model->columnCount(), columnCount + 5);
        for (int c = 0; c < 5; ++c) {
            QCOMPARE(model->headerData(columnCount + c, Qt::Horizontal).toString(), shown[c]);
        }
        QCOMPARE(model->index(0, columnCount + 1).data().toString(), QString("110 bpm"));
        // The cells of the blank row stay empty in the figure columns too.
        QCOMPARE(model->index(1, columnCount).data().toString(), QString());
        QVERIFY(h.List()->horizontalHeader()->sectionSize(columnCount) > 0);

        // The submenu offers all ten; those the activity has no figure of
        // cannot be used (Measured by, for an activity with positions).
        std::unique_ptr<QMenu> menu = h.extras->CreateTableMenu();
        QMenu* columns = menu->actions()[3]->menu();
        QVERIFY(columns != nullptr);
        const QList<QAction*> items = columns->actions();
        QCOMPARE(items.size(), 10);
        const QStringList titles{"Avg HR",  "Max HR",  "Avg cadence", "Avg power", "Avg temp",
                                 "Ascent",  "Descent", "Elapsed",     "Points",    "Measured by"};
        const bool usable[] = {true, true, false, false, false, true, true, true, true, false};
        for (int i = 0; i < 10; ++i) {
            QCOMPARE(items[i]->text(), titles[i]);
            QVERIFY(items[i]->isCheckable());
            // The check mark tells the user's choice and the enabled state tells whether the
            // activity has the figure, and the two are independent: average power is checked here
            // and yet disabled. The last two, Points and Measured by, start out hidden.
            QCOMPARE(items[i]->isChecked(), i < 8);
            QCOMPARE(items[i]->isEnabled(), usable[i]);
        }
        // Hiding Max HR moves the columns after it one place to the left, so Ascent now stands
        // where Max HR stood.
        items[1]->trigger();
        QCOMPARE(model->columnCount(), columnCount + 4);
        QCOMPARE(model->headerData(columnCount + 1, Qt::Horizontal).toString(), QString("Ascent"));
        QVERIFY(h.window.FigureColumnHidden(ChannelFigureColumn(Channel::HeartRate, ChannelFigure::Maximum)));
        // The names are listed in the order of the submenu, not in the order in which the columns
        // were hidden.
        QCOMPARE(h.window.Remembered().hiddenColumns, (QStringList{"maxhr", "points", "measured"}));
        // Copying takes the columns shown.
        h.extras->CopyTable();
        QVERIFY(QApplication::clipboard()->text().startsWith(
            "Segment\tTotal time\tTotal dist\tTotal pace\tMoving time\tMoving dist\tMoving pace\t"
            "Stopped time\tStart TOD\tFinish TOD\tAvg HR\tAscent\tDescent\tElapsed\n"));

        // A menu shows the choice as it was when created, so a new one is made to see the change.
        menu = h.extras->CreateTableMenu();
        QVERIFY(!menu->actions()[3]->menu()->actions()[1]->isChecked());
        menu->actions()[3]->menu()->actions()[1]->trigger();
        // The submenu's items stand in the order of FigureColumn, so its values serve as
        // positions.
        menu->actions()[3]->menu()->actions()[static_cast<int>(FigureColumn::Points)]->trigger();
        // Five columns with Max HR back, and Points as the sixth. It comes last because Measured
        // by is still hidden.
        QCOMPARE(model->columnCount(), columnCount + 6);
        QCOMPARE(model->headerData(columnCount + 5, Qt::Horizontal).toString(), QString("Points"));
        // Measured by stays hidden until asked for, here where it has nothing to say.
        QCOMPARE(h.window.Remembered().hiddenColumns, QStringList{"measured"});

        // A window started with the remembered choice keeps it.
        Harness next;
        WindowMemory memory;
        memory.hiddenColumns = QStringList{"ascent", "hr"};
        // The remembered list replaces the choice as a whole: the two named columns are hidden and
        // Descent, which is not named, is shown.
        next.window.Restore(memory);
        QVERIFY(next.window.FigureColumnHidden(FigureColumn::Ascent));
        QVERIFY(next.window.FigureColumnHidden(ChannelFigureColumn(Channel::HeartRate, ChannelFigure::Average)));
        QVERIFY(!next.window.FigureColumnHidden(FigureColumn::Descent));
    }

    void theProfileDrawsTheHeartRateAndTheChannelChosenOfThoseRecorded()
    {
        Harness h;
        h.Open(ride);
        Activity& activity = const_cast<WindowState&>(h.window.State()).loadedFile.activities[0];
        // The values are added before the profile is first asked for, because its series is made
        // from the activity at the time of the build.
        for (std::size_t k = 0; k < activity.points.size(); ++k) {
            activity.channels.column(Channel::HeartRate).push_back(static_cast<float>(120 + k));
            activity.channels.column(Channel::Power).push_back(static_cast<float>(200 + 10 * k));
        }
        QVERIFY(h.window.ShowProfileOfRow(0));
        ProfileView& profile = h.extras->Profile();
        QVERIFY(test::WaitForProfile(profile));
        QCOMPARE(profile.series().heartRate.size(), activity.points.size());
        QCOMPARE(profile.series().extraTitle, std::string("Power (W)"));
        auto* heartRate = profile.findChild<QLabel*>("profileHeartRateTitle");
        auto* extra = profile.findChild<QLabel*>("profileExtraTitle");
        QVERIFY(heartRate != nullptr && extra != nullptr);
        QVERIFY(heartRate->isVisible());
        QVERIFY(extra->isVisible());
        QCOMPARE(extra->text(), QString("Power (W)"));
        profile.HoverAt(0);
        // The readings are those of the first point, 120 + 0 and 200 + 10 * 0, with the heart rate
        // before the channel chosen.
        QVERIFY(profile.ReadoutText().endsWith("   120 bpm   200 W"));

        // Cadence, which the activity has none of, is not offered; None
        // draws no second line.
        auto* choice = profile.findChild<QComboBox*>("profileExtra");
        QVERIFY(choice != nullptr);
        QCOMPARE(choice->count(), 2);
        QCOMPARE(choice->itemText(0), QString("Power"));
        QCOMPARE(choice->itemText(1), QString("None"));
        // Setting the index from code does not send activated, the signal that a user's choice
        // sends, so the test sends it by hand.
        choice->setCurrentIndex(1);
        emit choice->activated(1);
        QCOMPARE(profile.Extra(), ProfileExtra::None);
        QVERIFY(test::WaitForProfile(profile));
        QVERIFY(profile.series().extraChannel.empty());
        QVERIFY(!extra->isVisible());
        QVERIFY(heartRate->isVisible());
        QCOMPARE(h.window.Remembered().profileChannel, QString());

        Harness next;
        // A second window takes the choice from the restored memory alone, before any file is
        // open.
        WindowMemory memory;
        memory.profileChannel = QString();
        next.window.Restore(memory);
        QCOMPARE(next.extras->Profile().Extra(), ProfileExtra::None);
    }

    void theReadoutClearsWhenThePointerLeavesAndElevationsFollowMiles()
    {
        Harness h;
        h.Open(ride);
        // The window starts in miles, so metres have to be asked for before the first elevation
        // title is checked.
        h.Check(idMiles, false);
        QVERIFY(h.window.ShowProfileOfRow(0));
        ProfileView& profile = h.extras->Profile();
        QVERIFY(test::WaitForProfile(profile));
        // With no pointer on the chart the readout holds the key. Its text is kept to show later
        // that leaving the chart brings back exactly this.
        const QString key = profile.ReadoutText();
        auto* elevation = profile.findChild<QLabel*>("profileElevationTitle");
        QCOMPARE(elevation->text(), QString("Elevation (m)"));
        profile.HoverAt(0);
        QVERIFY(profile.ReadoutText() != key);
        QVERIFY(profile.ReadoutText().contains(" m"));

        // Moving over the chart reads it; leaving it gives the key back.
        QWidget* chart = profile.Chart();
        QTest::mouseMove(chart, chart->rect().center());
        // The event is sent directly, so the test does not depend on where the real pointer of the
        // desktop stands.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(chart, &leave);
        QCOMPARE(profile.ReadoutText(), key);

        // One option governs distances and elevations together, so choosing miles turns metres
        // into feet. The title is rebuilt with the profile, hence the wait.
        h.Check(idMiles, true);
        QVERIFY(test::WaitForProfile(profile));
        QCOMPARE(elevation->text(), QString("Elevation (ft)"));
        profile.HoverAt(0);
        // The elevation either ends the readout or is followed by three spaces and the next
        // reading, so both forms are taken.
        QVERIFY2(profile.ReadoutText().endsWith(" ft") || profile.ReadoutText().contains(" ft   "),
                 qPrintable(profile.ReadoutText()));
    }

    void theColumnsSubmenuIsAlsoInTheViewMenuAndOnTheHeader()
    {
        Harness h;
        h.Open(ride);
        QAbstractItemModel* model = h.List()->model();
        const int shown = model->columnCount();
        QCOMPARE(h.List()->horizontalHeader()->contextMenuPolicy(), Qt::CustomContextMenu);

        // View > Columns, filled as it opens, as the list's own submenu is.
        auto* viewColumns = h.window.findChild<QMenu*>("viewColumns");
        QVERIFY(viewColumns != nullptr);
        // The submenu is filled in answer to this signal. Sending it by hand fills the items
        // without opening a popup.
        emit viewColumns->aboutToShow();
        const std::unique_ptr<QMenu> listMenu = h.extras->CreateTableMenu();
        const QList<QAction*> listItems = listMenu->actions()[3]->menu()->actions();
        QList<QAction*> items = viewColumns->actions();
        QCOMPARE(items.size(), listItems.size());
        for (int i = 0; i < items.size(); ++i) {
            QCOMPARE(items[i]->text(), listItems[i]->text());
            QCOMPARE(items[i]->isChecked(), listItems[i]->isChecked());
            QCOMPARE(items[i]->isEnabled(), listItems[i]->isEnabled());
        }
        // The value of the enumeration is also the item's position in each of the three submenus.
        const int ascent = static_cast<int>(FigureColumn::Ascent);
        items[ascent]->trigger();
        QCOMPARE(model->columnCount(), shown - 1);
        QVERIFY(h.window.FigureColumnHidden(FigureColumn::Ascent));
        // Opened again, it shows the choice now made.
        emit viewColumns->aboutToShow();
        // The actions are read from the menu again, since those in items were taken before it was
        // refilled.
        QVERIFY(!viewColumns->actions()[ascent]->isChecked());

        // The header's menu holds the same submenu.
        const std::unique_ptr<QMenu> header = h.extras->CreateHeaderMenu();
        QCOMPARE(header->actions().size(), 1);
        QMenu* columns = header->actions()[0]->menu();
        QVERIFY(columns != nullptr);
        QCOMPARE(header->actions()[0]->text(), QString("Columns"));
        // Triggering the same item from the header's menu undoes the hiding, which shows that the
        // menus act on one shared choice.
        columns->actions()[ascent]->trigger();
        QCOMPARE(model->columnCount(), shown);
        QVERIFY(!h.window.FigureColumnHidden(FigureColumn::Ascent));
    }

    void theChannelListOffersTheChannelsRecordedAndDefaultsToTheFirst()
    {
        // Each case gives the channels recorded, the choice remembered from before, and what the
        // list must then offer and show.
        struct Case {
            bool power;
            bool cadence;
            ProfileExtra remembered;
            QStringList offered;
            ProfileExtra shown;
        };
        // In the first case Power is remembered but only cadence is recorded, so Cadence, the
        // first one offered, is shown. With nothing recorded only None is left. A remembered None
        // is kept even though Power is on offer.
        const Case cases[] = {
            {false, true, ProfileExtraOf(Channel::Power), {"Cadence", "None"}, ProfileExtraOf(Channel::Cadence)},
            {false, false, ProfileExtraOf(Channel::Power), {"None"}, ProfileExtra::None},
            {true, true, ProfileExtraOf(Channel::Cadence), {"Power", "Cadence", "None"}, ProfileExtraOf(Channel::Cadence)},
            {true, false, ProfileExtra::None, {"Power", "None"}, ProfileExtra::None},
        };
        for (const Case& c : cases) {
            // A new window for each case, so that neither the channels pushed into one activity
            // nor the choice made carries over to the next.
            Harness h;
            WindowMemory memory;
            memory.profileChannel = ProfileExtraName(c.remembered);
            // The memory is restored before the file is opened, in the order of a normal start.
            h.window.Restore(memory);
            h.Open(ride);
            Activity& activity = const_cast<WindowState&>(h.window.State()).loadedFile.activities[0];
            for (std::size_t k = 0; k < activity.points.size(); ++k) {
                if (c.power) {
                    activity.channels.column(Channel::Power).push_back(static_cast<float>(200 + k));
                }
                if (c.cadence) {
                    activity.channels.column(Channel::Cadence).push_back(static_cast<float>(80 + k));
                }
            }
            QVERIFY(h.window.ShowProfileOfRow(0));
            ProfileView& profile = h.extras->Profile();
            QVERIFY(test::WaitForProfile(profile));
            auto* choice = profile.findChild<QComboBox*>("profileExtra");
            QStringList offered;
            for (int i = 0; i < choice->count(); ++i) {
                offered << choice->itemText(i);
            }
            QCOMPARE(offered, c.offered);
            QCOMPARE(profile.ShownExtra(), c.shown);
            // The list carries the ProfileExtra value as the data of its items. Positions would
            // not do, as they shift with the channels on offer.
            QCOMPARE(choice->currentData().toInt(), static_cast<int>(c.shown));
            QCOMPARE(profile.series().extraChannel.empty(), c.shown == ProfileExtra::None);
            // The choice made is kept for the next file that has it.
            QCOMPARE(h.window.Remembered().profileChannel, ProfileExtraName(c.remembered));
        }
    }

    void copyPutsTheExactTableOnTheClipboard()
    {
        Harness h;
        h.Open(ride);
        h.Check(idMiles, false);
        h.Check(idSpeed, true);
        // Emptied first, so that text left by an earlier copy cannot pass for this one.
        QApplication::clipboard()->clear();
        h.List()->setFocus();
        // The shortcut is tried on the list itself, which has been given the focus; the menu's
        // item is tried further down.
        QTest::keyClick(h.List(), Qt::Key_C, Qt::ControlModifier);
        const QString copied = QApplication::clipboard()->text();
        QCOMPARE(copied, h.ShownTable());
        QVERIFY(copied.startsWith("Segment\tTotal time\tTotal dist\tTotal speed\t"));
        QCOMPARE(copied.count('\n'), 5); // titles, complete activity, blank row, two segments
        // The ten columns, the ascent and descent of the file's elevations
        // and the elapsed time.
        QVERIFY(copied.contains("\n\t\t\t\t\t\t\t\t\t\t\t\t\n"));
        // The second segment covers 30 m in 15 s, which is 2 m/s or 7.20 kph, and 30 m is 0.03 km
        // at two decimals.
        QVERIFY(copied.contains("\nSegment 2\t00:00:15\t0.03 km\t7.20 kph\t"));

        // The menu's item copies the same, in the mode now on display.
        h.Check(idSpeed, false);
        QApplication::clipboard()->clear();
        h.extras->CreateTableMenu()->actions()[0]->trigger();
        QCOMPARE(QApplication::clipboard()->text(), h.ShownTable());
        QVERIFY(QApplication::clipboard()->text().contains("Total pace"));
    }

    void saveWritesTheReportCommandsCsv()
    {
        Harness h;
        h.Open(ride);
        h.Check(idMiles, false);
        h.Check(idSpeed, true);
        auto* decimals = qobject_cast<QComboBox*>(h.window.Control(idDecimalPlaces));
        decimals->setCurrentIndex(3);
        // As with a user's choice, activated has to follow the change of index, since the index
        // alone set from code does not send it.
        emit decimals->activated(3);
        QString suggested;
        const QString target = QString::fromStdString((folder->path() / "splits.csv").string());
        // The chooser stands in the place of the save dialog and records the name it was offered.
        // It holds references to the locals above, so they must outlive the save.
        WindowProbe::SetSaveChooser(*h.extras, [&](QWidget*, const QString& start) {
            suggested = start;
            return target;
        });
        h.extras->CreateTableMenu()->actions()[1]->trigger();
        // The name offered is that of the open file with its ending changed to .csv, in the folder
        // the file came from.
        QCOMPARE(suggested, QString::fromStdString((folder->path() / "ride.csv").string()));
        QVERIFY(h.sink.messages.empty());

        QProcess report;
        // The options repeat the window's state: kilometres, speed, three decimals and the three
        // figure columns that this file shows. If the columns shown by default change, this list
        // has to change with them, or the bytes will differ.
        report.start(DROVIK_REPORT_BINARY,
                     QStringList{"--km", "--speed", "--decimals", "3", "--columns", "ascent,descent,elapsed",
                                 "--format", "csv", QString::fromStdString(ride)});
        QVERIFY(report.waitForFinished(20000));
        QCOMPARE(report.exitCode(), 0);
        // The program's output is taken as raw bytes, so line ends and encoding are compared too.
        const QByteArray expected = report.readAllStandardOutput();
        QVERIFY(expected.contains("Total speed"));
        QCOMPARE(ReadAll(target), expected);
        // Nothing but the saved file is left in the folder.
        QCOMPARE(QDir(QString::fromStdString(folder->path().string())).entryList(QDir::Files).size(), 2);
    }

    void saveWritesTheReportCommandsNumbersWhenChosen()
    {
        Harness h;
        h.Open(ride);
        // The window is deliberately put in another mode than the report, which runs below with
        // its defaults.
        h.Check(idMiles, false);
        h.Check(idSpeed, true);
        const QString target = QString::fromStdString((folder->path() / "numbers.csv").string());
        WindowProbe::SetSaveChooser(*h.extras, [&](QWidget*, const QString&) { return SaveChoice(target, SaveForm::Numbers); });
        h.extras->CreateTableMenu()->actions()[1]->trigger();
        QVERIFY(h.sink.messages.empty());

        // Units and mode do not change the numbers: the report's defaults give the same.
        QProcess report;
        report.start(DROVIK_REPORT_BINARY, QStringList{"--format", "numbers", QString::fromStdString(ride)});
        QVERIFY(report.waitForFinished(20000));
        QCOMPARE(report.exitCode(), 0);
        const QByteArray expected = report.readAllStandardOutput();
        QVERIFY(expected.startsWith("file,activity,activity_name,row,start,finish,total_s,"));
        // The first field is the path as it was passed to the program and the second the activity,
        // counted from 1. The window has to write the same full path for the files to match.
        QVERIFY(expected.contains(QByteArray::fromStdString(ride) + ",1,"));
        QCOMPARE(ReadAll(target), expected);
        QVERIFY(QFile::remove(target));
    }

    void saveWritesANameThatReadsAsAFormulaAsText()
    {
        // The report's numbers keep the name's bytes for programs; the
        // window's saves, which are for spreadsheets, start it with a '.
        std::string text = GpxText({twoSegments});
        const std::string formula = "=HYPERLINK(\"http://example.com\",\"click\")";
        // The 7 is the length of the name being replaced. The new one holds quotes and a comma, so
        // it must also be quoted in the CSV.
        text.replace(text.find("Track 1"), 7, formula);
        const std::string path = folder->Write("formula.gpx", text);
        Harness h;
        h.Open(path);
        QVERIFY(h.sink.messages.empty());
        const QString target = QString::fromStdString((folder->path() / "saved.csv").string());
        WindowProbe::SetSaveChooser(*h.extras, [&](QWidget*, const QString&) { return SaveChoice(target, SaveForm::Numbers); });
        h.extras->CreateTableMenu()->actions()[1]->trigger();
        QVERIFY(h.sink.messages.empty());

        QProcess report;
        report.start(DROVIK_REPORT_BINARY, QStringList{"--format", "numbers", QString::fromStdString(path)});
        QVERIFY(report.waitForFinished(20000));
        QCOMPARE(report.exitCode(), 0);
        QByteArray expected = report.readAllStandardOutput();
        // In CSV a field with quotes or commas is enclosed in quotes and its inner quotes are
        // doubled.
        const QByteArray quoted = ",\"=HYPERLINK(\"\"http://example.com\"\",\"\"click\"\")\",";
        QVERIFY2(expected.contains(quoted), expected.constData());
        // The expected file is the report's output with a single character added, the apostrophe
        // before the equals sign, so a difference anywhere else still fails the test.
        expected.replace(quoted, ",\"'=HYPERLINK(\"\"http://example.com\"\",\"\"click\"\")\",");
        QCOMPARE(ReadAll(target), expected);
    }

    void aCancelledSaveWritesNothing()
    {
        Harness h;
        h.Open(ride);
        WindowProbe::SetSaveChooser(*h.extras, [](QWidget*, const QString&) { return QString(); });
        h.extras->SaveTable();
        // The one file left is ride.gpx.
        QCOMPARE(QDir(QString::fromStdString(folder->path().string())).entryList(QDir::Files).size(), 1);
        QVERIFY(h.sink.messages.empty());
    }

    void saveStartsInTheFolderOfTheLastSave()
    {
        const std::filesystem::path saves = folder->path() / "saves";
        QVERIFY(std::filesystem::create_directory(saves));
        const QString inLoadFolder = QString::fromStdString((folder->path() / "ride.csv").string());
        const QString inSaves = QString::fromStdString((saves / "ride.csv").string());
        QStringList offered;
        // The chooser refers to this variable, so each new value is the answer to the saves that
        // follow.
        QString target = QString::fromStdString((saves / "first.csv").string());
        const auto choose = [&](QWidget*, const QString& start) {
            offered.append(start);
            return SaveChoice(target);
        };
        // Declared outside the block, because it carries the memory of the first window past that
        // window's end.
        WindowMemory memory;
        {
            Harness h;
            WindowProbe::SetSaveChooser(*h.extras, choose);
            h.Open(ride);
            h.extras->SaveTable(); // none yet: where files open from
            // A save that fails is no folder to start in.
            target = QString::fromStdString((folder->path() / "no such folder" / "x.csv").string());
            // The second save is offered the folder of the first and then fails. The third is
            // offered that folder again, which shows that the failed target was not remembered.
            h.extras->SaveTable();
            QCOMPARE(h.sink.messages.size(), std::size_t{1});
            target = QString::fromStdString((saves / "first.csv").string());
            h.extras->SaveTable();
            QCOMPARE(offered, (QStringList{inLoadFolder, inSaves, inSaves}));
            memory = h.window.Remembered();
        }
        // The folder is kept as bytes in the encoding of file names, with a slash at its end.
        QCOMPARE(memory.saveFolder, QFile::encodeName(QString::fromStdString(saves.string())) + '/');

        // The next run starts there too, and where files open from once it is gone.
        offered.clear();
        // With no target the chooser cancels. Both saves of the second window only record the
        // folder offered and write nothing that could change it.
        target.clear();
        Harness next;
        next.window.Restore(memory);
        WindowProbe::SetSaveChooser(*next.extras, choose);
        next.Open(ride);
        next.extras->SaveTable();
        // The file goes first, since std::filesystem::remove deletes a folder only when it is
        // empty.
        QVERIFY(QFile::remove(QString::fromStdString((saves / "first.csv").string())));
        QVERIFY(std::filesystem::remove(saves));
        next.extras->SaveTable();
        QCOMPARE(offered, (QStringList{inSaves, inLoadFolder}));
    }

    void aFailedSaveSaysSoAndLeavesNoFile()
    {
        Harness h;
        h.Open(ride);
        // A folder in the way of the file: it can be neither written nor replaced.
        const QString blocked = QString::fromStdString((folder->path() / "blocked.csv").string());
        QVERIFY(QDir().mkdir(blocked));
        const QString missing = QString::fromStdString((folder->path() / "no such folder" / "splits.csv").string());
        for (const QString& target : {missing, blocked}) {
            h.sink.messages.clear();
            // SaveTableTo takes the path without asking the chooser and returns false when it
            // fails, after sending one message.
            QVERIFY(!h.extras->SaveTableTo(target));
            QCOMPARE(h.sink.messages.size(), std::size_t{1});
            const std::string start = "The table could not be saved as " + target.toStdString() + ": ";
            // The rfind from position 0 tests the beginning of the message alone. The reason after
            // the colon comes from the system and may be worded differently from one to another.
            QVERIFY2(h.sink.messages[0].rfind(start, 0) == 0, h.sink.messages[0].c_str());
        }
        QVERIFY(!QFile::exists(missing));
        QVERIFY(QFileInfo(blocked).isDir());
        // Only files are listed, so the folder blocked.csv does not count, while a half-written
        // file left behind would.
        const QStringList left = QDir(QString::fromStdString(folder->path().string())).entryList(QDir::Files);
        QCOMPARE(left, QStringList{"ride.gpx"});
    }

    void aDroppedFileOpensAsOpenFileDoes()
    {
        Harness h;
        // The ending is in capitals, to show that its case does not matter.
        const std::string upper = folder->Write("EVENING.GPX", GpxText({twoSegments}));
        h.Drop({QUrl::fromLocalFile(QString::fromStdString(upper))});
        QVERIFY(h.sink.messages.empty());
        QCOMPARE(h.FileName(), QString("EVENING.GPX"));
        // The folder of a dropped file becomes the one where files open from, stored with a slash
        // at its end.
        QCOMPARE(h.settings.loadPath, folder->path().string() + "/");
        // The complete activity, the blank row and two segments.
        QCOMPARE(h.List()->model()->rowCount(), 4);
        // On an edit the file opens too, rather than its name being typed in.
        auto* threshold = qobject_cast<QLineEdit*>(h.window.Control(idThreshold));
        const QString before = threshold->text();
        h.Drop({QUrl::fromLocalFile(QString::fromStdString(ride))}, threshold);
        QCOMPARE(h.FileName(), QString("ride.gpx"));
        QCOMPARE(threshold->text(), before);
        // An entry typed but not committed is committed first, as when the
        // file dialog takes the focus.
        h.Check(idMiles, false);
        h.Check(idSpeed, true);
        QVERIFY(QTest::qWaitForWindowActive(&h.window));
        threshold->setFocus(Qt::TabFocusReason);
        threshold->selectAll();
        // No return key follows, so the entry is still uncommitted when the file is dropped. In
        // kilometres and speed mode the 6 is stored as 6.0.
        QTest::keyClicks(threshold, "6");
        h.Drop({QUrl::fromLocalFile(QString::fromStdString(upper))});
        QCOMPARE(h.window.State().movingThreshold, 6.0);
        QCOMPARE(h.FileName(), QString("EVENING.GPX"));
        // Puts ride.gpx back, so that the name checked after the failed drop differs from that of
        // the file dropped before.
        h.Drop({QUrl::fromLocalFile(QString::fromStdString(ride))});
        // A reader's fault in a dropped file is shown as it is for Open file.
        const std::string broken = folder->Write("broken.gpx", "<gpx>\n<trkpt lat=\"1\" lon=\"2\">\n</gpx>\n");
        // A second window opens the same file through the chooser and gives the messages to
        // compare with, so this test does not depend on their wording.
        Harness opened;
        opened.Open(broken);
        h.Drop({QUrl::fromLocalFile(QString::fromStdString(broken))});
        QCOMPARE(h.sink.messages, opened.sink.messages);
        QVERIFY(!h.sink.messages.empty());
        QCOMPARE(h.FileName(), QString("ride.gpx"));
    }

    void aRefusedDropKeepsTheCurrentFile()
    {
        Harness h;
        h.Open(ride);
        // Two tracks, so if this file were opened after all, the activity count below would be 2
        // and not 1.
        const QString other = QString::fromStdString(folder->Write("other.gpx", GpxText({twoSegments, twoSegments})));
        const QString notes = QString::fromStdString(folder->Write("notes.txt", "not an activity"));
        // Each entry breaks one rule: two files at once, an ending that is not known, a file that
        // does not exist, and an address that is not a local file. All get the same message.
        const std::vector<QList<QUrl>> refused = {
            {QUrl::fromLocalFile(other), QUrl::fromLocalFile(other)},
            {QUrl::fromLocalFile(notes)},
            {QUrl::fromLocalFile(QString::fromStdString((folder->path() / "gone.fit").string()))},
            {QUrl("https://example.com/ride.gpx")},
        };
        for (const QList<QUrl>& urls : refused) {
            h.sink.messages.clear();
            h.Drop(urls);
            QCOMPARE(h.sink.messages, std::vector<std::string>{RefusedDropText().toStdString()});
            QCOMPARE(h.FileName(), QString("ride.gpx"));
            QCOMPARE(h.window.State().loadedFile.activityCount(), 1);
        }
        QCOMPARE(RefusedDropText(), QString("Drop a single .gpx, .tcx or .fit file to open it."));
    }

    void aDoubleClickOpensTheProfileOfItsRowAndFollowsTheOptions()
    {
        Harness h;
        QVERIFY(h.active);
        h.Open(ride);
        h.Check(idMiles, false);
        h.Check(idSpeed, true);
        ProfileView& profile = h.extras->Profile();

        h.DoubleClickRow(1); // the blank row has no profile
        QVERIFY(!profile.isVisible());

        h.DoubleClickRow(3);
        QVERIFY(profile.isVisible());
        QVERIFY(test::WaitForProfile(profile));
        QCOMPARE(profile.Title(), QString("Profile - Segment 2"));
        // Stretches count the segments from 0, so Segment 2 is stretch 1.
        QCOMPARE(profile.stretch(), 1);
        // The first segment has seven points, 0 to 6, so the second starts at point 7.
        QCOMPARE(profile.series().firstPoint, 7);
        QCOMPARE(profile.series().valueTitle, std::string("Speed (kph)"));
        QCOMPARE(profile.series().stopped, (std::vector<std::uint8_t>{0, 0, 0, 0}));
        QVERIFY(!profile.isWindow()); // a pane of the window, not a window over it

        h.DoubleClickRow(0);
        QVERIFY(test::WaitForProfile(profile));
        QCOMPARE(profile.Title(), QString("Profile - Complete activity"));
        QCOMPARE(profile.stretch(), completeActivityStretch);
        // Points 3 and 4 are reached without moving, at 20 s and 30 s, and only they are flagged.
        // The two legs touch, so they make a single band in the chart.
        QCOMPARE(h.ProfileStops(), (std::vector<std::uint8_t>{0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0}));
        QCOMPARE(profile.stoppedBands().size(), std::size_t{1});

        // A threshold above the 7.2 km/h ridden stops every leg.
        h.Enter(idThreshold, "8");
        QVERIFY(test::WaitForProfile(profile));
        QCOMPARE(h.window.State().movingThreshold, 8.0);
        // Entries 0 and 7 remain 0: they are the first points of the two segments and have no leg
        // before them to be stopped in.
        QCOMPARE(h.ProfileStops(), (std::vector<std::uint8_t>{0, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1}));
        h.Check(idSpeed, false);
        QVERIFY(test::WaitForProfile(profile));
        QCOMPARE(profile.series().valueTitle, std::string("Pace (min/km)"));
        h.Check(idMiles, true);
        QVERIFY(test::WaitForProfile(profile));
        QCOMPARE(profile.series().distanceTitle, std::string("Distance (miles)"));
        QVERIFY(profile.isVisible());

        // Another file: the pane stays, with the new file's complete activity.
        h.Open(folder->Write("other.gpx", GpxText({twoSegments, twoSegments})));
        QVERIFY(test::WaitForProfile(profile));
        QVERIFY(profile.isVisible());
        QCOMPARE(profile.Title(), QString("Profile - Complete activity"));
        // The new file holds two activities, and the profile starts at the beginning of the one
        // shown.
        QCOMPARE(profile.series().firstPoint, 0);
    }

    void theTabsListTheStopsAndBestEffortsAndCopyAndSaveTheTabOnDisplay()
    {
        Harness h;
        h.Open(ride);
        QTabWidget* tabs = WindowProbe::Tabs(h.window);
        QCOMPARE(tabs->count(), 3);
        QCOMPARE(tabs->tabText(0), QString("Segments"));
        QCOMPARE(tabs->tabText(1), QString("Stops"));
        QCOMPARE(tabs->tabText(2), QString("Best efforts"));
        QVERIFY(tabs->isVisible());

        WindowProbe::ShowTab(h.window, MainWindow::TableTab::Stops);
        QTableView* stops = h.window.ListView(ListKind::Stops);
        QVERIFY(stops->isVisible());
        QAbstractItemModel* model = stops->model();
        // One stop within the first segment, from 10 s to 30 s, and one pause between the
        // segments, from 40 s to 100 s.
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QString("Stop"));
        QCOMPARE(model->index(0, 1).data().toString(), QString("Stop"));
        QCOMPARE(model->index(0, 3).data().toString(), QString("00:00:20"));
        QCOMPARE(model->index(1, 1).data().toString(), QString("Pause"));
        QCOMPARE(model->index(1, 5).data().toString(), QString("1-2"));
        // The 20 s stop and the 60 s pause add up to 1:20.
        QCOMPARE(WindowProbe::ListSummary(h.window, ListKind::Stops)->text(),
                 QString("Stops: 2    Total time: 00:01:20    Longest: 00:01:00"));

        // Copy and Save as... take the list on display.
        QApplication::clipboard()->clear();
        stops->setFocus();
        QTest::keyClick(stops, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), ListAsTabText(h.window.View().stops));
        QVERIFY(QApplication::clipboard()->text().startsWith("Stop\tKind\tStart TOD\tDuration\t"));
        QString suggested;
        const QString target = QString::fromStdString((folder->path() / "stops.csv").string());
        WindowProbe::SetSaveChooser(*h.extras, [&](QWidget*, const QString& start) {
            suggested = start;
            return target;
        });
        h.extras->CreateTableMenu()->actions()[1]->trigger();
        // A list other than the segments adds its own name to the one offered, so it does not
        // propose to overwrite the table's file.
        QCOMPARE(suggested, QString::fromStdString((folder->path() / "ride-stops.csv").string()));
        QProcess report;
        report.start(DROVIK_REPORT_BINARY, QStringList{"--stops", "--format", "csv", QString::fromStdString(ride)});
        QVERIFY(report.waitForFinished(20000));
        QCOMPARE(ReadAll(target), report.readAllStandardOutput());
        // In numbers, the report's numbers of the stops.
        WindowProbe::SetSaveChooser(*h.extras, [&](QWidget*, const QString&) { return SaveChoice(target, SaveForm::Numbers); });
        h.extras->SaveTable();
        QProcess numbers;
        numbers.start(DROVIK_REPORT_BINARY, QStringList{"--stops", "--format", "numbers", QString::fromStdString(ride)});
        QVERIFY(numbers.waitForFinished(20000));
        const QByteArray expected = numbers.readAllStandardOutput();
        QVERIFY(expected.startsWith("file,activity,stop,kind,"));
        QCOMPARE(ReadAll(target), expected);

        // 70 m is shorter than any standard distance.
        WindowProbe::ShowTab(h.window, MainWindow::TableTab::BestEfforts);
        QCOMPARE(h.window.ListView(ListKind::BestEfforts)->model()->rowCount(), 0);
        QCOMPARE(WindowProbe::ListSummary(h.window, ListKind::BestEfforts)->text(),
                 QString("No best efforts: the activity is shorter than 400 m."));
        h.extras->CopyTable();
        // A list without rows is still copied with its titles.
        QCOMPARE(QApplication::clipboard()->text(), QString("Distance\tElapsed time\tPace\tStart dist\tStart TOD\n"));

        // The minimum stop time leaves the 20 s stop out; the tab stays.
        h.Enter(idMinimumStop, "0:21");
        QCOMPARE(h.window.State().minimumStopTime, 21.0);
        QCOMPARE(h.window.ShownTab(), MainWindow::TableTab::BestEfforts);
        // The 20 s stop falls below the minimum of 21 s, which leaves the pause.
        QCOMPARE(h.window.ListView(ListKind::Stops)->model()->rowCount(), 1);
        QCOMPARE(qobject_cast<QLineEdit*>(h.window.Control(idMinimumStop))->text(), QString("0:21"));
        // A file opened next has its stops listed by the same minimum.
        h.Open(ride);
        QCOMPARE(h.window.ListView(ListKind::Stops)->model()->rowCount(), 1);
        // The settings are checked after the window has closed, to show that the minimum reached
        // them by then.
        h.window.close();
        QCOMPARE(h.settings.minimumStopTime, 21.0);
    }

    void theProfileMarksTheStopsWithTheirDurations()
    {
        Harness h;
        QVERIFY(h.active);
        h.Open(ride);
        h.DoubleClickRow(0);
        ProfileView& profile = h.extras->Profile();
        QVERIFY(QTest::qWaitForWindowExposed(&profile));
        QVERIFY(test::WaitForProfile(profile));
        // A reference into the current series. It is used only until the next build, and the
        // checks after that ask series() again.
        const std::vector<StopMark>& marks = profile.series().stops;
        QCOMPARE(marks.size(), std::size_t{2});
        QCOMPARE(marks[0].number, 1);
        QCOMPARE(marks[0].pause, false);
        QCOMPARE(marks[0].duration, 20.0);
        QCOMPARE(marks[1].pause, true);
        QCOMPARE(profile.StopTextAt(profile.StopMarkPosition(0)), QString("Stop 1: 00:00:20"));
        QCOMPARE(profile.StopTextAt(profile.StopMarkPosition(1)), QString("Pause 2 between segments: 00:01:00"));
        // A point in the corner, away from the marks, gives no text.
        QCOMPARE(profile.StopTextAt(QPoint(1, 1)), QString());

        // The marks follow the minimum stop time.
        // The profile has the activation: the main window takes it back.
        QApplication::setActiveWindow(&h.window);
        h.Enter(idMinimumStop, "30");
        QCOMPARE(h.window.State().minimumStopTime, 30.0);
        QVERIFY(test::WaitForProfile(profile));
        QCOMPARE(profile.series().stops.size(), std::size_t{1});
        // The marks are numbered after the short stops have been left out, so the pause, number 2
        // before, is now number 1.
        QCOMPARE(profile.series().stops[0].number, 1);
        QCOMPARE(profile.series().stops[0].pause, true);
    }

    void aLoadWhileAProfileIsBuiltShowsOnlyTheNewFilesProfile()
    {
        // The gate outlives the window, and opens before the window ends,
        // which waits for the build on its thread.
        BuildGate gate;
        Harness h;
        // Declared after the Harness, so it runs before the window is destroyed, also when a check
        // returns early. Without it the window would wait for a build that is still held at the
        // gate.
        const auto opener = qScopeGuard([&gate] { gate.Open(); });
        QVERIFY(h.active);
        h.Open(ride);
        QVERIFY(h.window.ShowProfileOfRow(0));
        ProfileView& profile = h.extras->Profile();
        QVERIFY(test::WaitForProfile(profile));
        QCOMPARE(profile.series().distance.size(), std::size_t{11});
        std::vector<std::size_t> drawn;
        // Connected after the first drawing, so that only the later ones are recorded, each by its
        // number of points.
        connect(&profile, &ProfileView::Drawn, this, [&] { drawn.push_back(profile.series().distance.size()); });

        // An option change starts a build, held on its thread; a new file
        // comes meanwhile.
        WindowProbe::SetBuildObserver(profile, [&gate] { gate.Pass(); });
        h.Check(idSpeed, true);
        // The new file must not be opened before the build is known to be held, or the old profile
        // might be finished first and the test would show nothing.
        QVERIFY(gate.WaitForBuild());
        QVERIFY(profile.Building());
        h.Open(folder->Write("later.gpx", GpxText({{LongerRide()}})));
        // The load itself does not wait for the held build: the new activity is already in place.
        QCOMPARE(h.window.State().loadedFile.activities[0].pointCount(), 30);
        // The pane holds nothing of the file before.
        QVERIFY(profile.series().distance.empty());
        QVERIFY(profile.stoppedBands().empty());
        QVERIFY(profile.Building());

        gate.Open();
        QVERIFY(test::WaitForProfile(profile));
        // A single drawing, of the new file's 30 points. The held build had 11 points, and a 11 in
        // this list would mean that its result was drawn.
        QCOMPARE(drawn, std::vector<std::size_t>{30});
        QCOMPARE(profile.Title(), QString("Profile - Complete activity"));
        QCOMPARE(profile.series().valueTitle, std::string("Speed (mph)"));
    }

    void onlyTheNewestOfTheOptionsChangedDuringABuildIsDrawn()
    {
        BuildGate gate;
        Harness h;
        const auto opener = qScopeGuard([&gate] { gate.Open(); });
        QVERIFY(h.active);
        h.Open(ride);
        QVERIFY(h.window.ShowProfileOfRow(0));
        ProfileView& profile = h.extras->Profile();
        QVERIFY(test::WaitForProfile(profile));
        QCOMPARE(profile.series().valueTitle, std::string("Pace (min/mile)"));
        std::vector<std::string> drawn;
        // Records the value title of each drawing, which tells apart the combinations of units and
        // mode.
        connect(&profile, &ProfileView::Drawn, this, [&] { drawn.push_back(profile.series().valueTitle); });

        // Three changes while the first one's profile is held: the second's
        // waits, the third's takes its place.
        WindowProbe::SetBuildObserver(profile, [&gate] { gate.Pass(); });
        h.Check(idSpeed, true);
        QVERIFY(gate.WaitForBuild());
        h.Check(idMiles, false);
        h.Check(idSpeed, false);
        QVERIFY(profile.Building());
        // The profile drawn stays meanwhile: the same activity, other options.
        QCOMPARE(profile.series().valueTitle, std::string("Pace (min/mile)"));
        gate.Open();
        QVERIFY(test::WaitForProfile(profile));
        // Kilometres and pace are the options after the third change. Had each change been drawn,
        // Speed (mph) and Speed (kph) would stand before it.
        QCOMPARE(drawn, std::vector<std::string>{"Pace (min/km)"});
    }

    void aProfileBuildCancelledIsNeverDrawn()
    {
        // The gate outlives the window, and opens before the window ends,
        // which waits for the build on its thread.
        BuildGate gate;
        Harness h;
        const auto opener = qScopeGuard([&gate] { gate.Open(); });
        QVERIFY(h.active);
        h.Open(ride);
        h.Check(idMiles, false);
        QVERIFY(h.window.ShowProfileOfRow(0));
        ProfileView& profile = h.extras->Profile();
        QVERIFY(test::WaitForProfile(profile));
        int drawn = 0;
        connect(&profile, &ProfileView::Drawn, this, [&] { ++drawn; });

        // Speeds for paces, and the pane closed while its profile is built.
        WindowProbe::SetBuildObserver(profile, [&gate] { gate.Pass(); });
        h.Check(idSpeed, true);
        QVERIFY(gate.WaitForBuild());
        h.window.HideProfile();
        // Closing the pane gives up the build at once, although its thread is still waiting at the
        // gate.
        QVERIFY(!profile.Building());
        gate.Open();
        // Gives the released thread time to hand in its result, so that a wrong drawing would be
        // counted before the check.
        QTest::qWait(50);
        QVERIFY(test::WaitForProfile(profile));
        QCOMPARE(drawn, 0);
        // The series is still the one from before the change, as the cancelled build left no trace
        // in it.
        QCOMPARE(profile.series().valueTitle, std::string("Pace (min/km)"));

        // Opened again, it is built for the options of now.
        QVERIFY(h.window.ShowProfileOfRow(0));
        QVERIFY(test::WaitForProfile(profile));
        // One more drawing, that of the build just asked for, and none from the cancelled one.
        QCOMPARE(drawn, 1);
        QCOMPARE(profile.series().valueTitle, std::string("Speed (kph)"));
    }

    void withoutAThreadTheProfileIsBuiltAtOnce()
    {
        Harness h;
        h.Open(ride);
        ProfileView& profile = h.extras->Profile();
        // Declared just before the profile is asked for, so the one refused start is that of the
        // profile's thread; refused() confirms it.
        const ThreadStartFailures failures(1);
        QVERIFY(h.window.ShowProfileOfRow(0));
        QCOMPARE(failures.refused(), std::size_t{1});
        // No wait here on purpose: the series must be complete when ShowProfileOfRow returns.
        QVERIFY(!profile.Building());
        QCOMPARE(profile.series().distance.size(), std::size_t{11});
        QCOMPARE(profile.Title(), QString("Profile - Complete activity"));
    }

    void theReadoutIsDrawnOnALightBoxOverAProfileWithStops()
    {
        Harness h;
        QVERIFY(h.active);
        h.Open(ride);
        QVERIFY(h.window.ShowProfileOfRow(0));
        ProfileView& profile = h.extras->Profile();
        QVERIFY(QTest::qWaitForWindowExposed(&profile));
        QVERIFY(test::WaitForProfile(profile));
        QVERIFY(!profile.series().stops.empty()); // the stop triangles are painted before the readout
        auto* chart = qobject_cast<QAbstractScrollArea*>(profile.Chart());
        QVERIFY(chart != nullptr);
        QWidget* surface = chart->viewport();
        // The middle of the plot, where the crosshair and its box stand clear of the marks on the
        // distance axis.
        const QPointF at(surface->width() / 2, surface->height() / 2);
        QMouseEvent move(QEvent::MouseMove, at, surface->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(surface, &move);
        QVERIFY(profile.ReadoutText().contains(" m") || profile.ReadoutText().contains(" ft"));
        // The last mark painted is the pause's, purple, on the distance
        // axis: no purple is left above the crosshair, where the box stands.
        const QImage picture = surface->grab().toImage();
        // The picture is in device pixels and the event in logical ones, so the height is scaled
        // before it is used as a row: on a screen with ratio 2, y = 100 is row 200.
        const int marksTop = static_cast<int>(at.y() * picture.devicePixelRatio());
        int purple = 0;
        for (int y = 0; y < marksTop; ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                // Adds 1 for each pixel whose three colour parts are all less than 30 away from
                // the purple of the pause marks. The margin takes in smoothed edges and slight
                // blending.
                purple += std::abs(c.red() - 110) < 30 && std::abs(c.green() - 60) < 30 && std::abs(c.blue() - 160) < 30;
            }
        }
        QCOMPARE(purple, 0);
    }

    void theKeyIsWholeAtTheSmallestSize()
    {
        Harness h;
        QVERIFY(h.active);
        h.Open(ride);
        QVERIFY(h.window.ShowProfileOfRow(0));
        ProfileView& profile = h.extras->Profile();
        QVERIFY(test::WaitForProfile(profile));
        auto* readout = profile.findChild<QLabel*>("profileReadout");
        QVERIFY(readout != nullptr);
        const QString key = profile.ReadoutText();
        QVERIFY(key.startsWith("Shaded: "));
        // The smallest size the layout asks for, where the text wraps most, and one larger size
        // with other line breaks.
        for (const QSize size : {h.window.minimumSizeHint(), QSize(1311, 770)}) {
            h.window.resize(size);
            // Lets the layout act on the new size, so that the label's width and height are
            // current when measured.
            QApplication::processEvents();
            // All of it, wrapped in the label's width, within its height.
            const QRect needed = readout->fontMetrics().boundingRect(QRect(0, 0, readout->width(), 0),
                                                                     Qt::TextWordWrap, key);
            QVERIFY(readout->width() <= profile.width());
            QVERIFY2(needed.height() <= readout->contentsRect().height(),
                     qPrintable(QStringLiteral("%1 > %2 at %3 wide")
                                    .arg(needed.height())
                                    .arg(readout->contentsRect().height())
                                    .arg(h.window.width())));
            QCOMPARE(readout->text(), key);
        }
    }

    void theProfileOfEqualDistanceSegmentsAndItsClosing()
    {
        // 290 m in 30 points, cut into windows of 100 m.
        std::vector<Fix> points;
        for (int k = 0; k < 30; ++k) {
            points.push_back({5 * k, 10.0 * k});
        }
        Harness h;
        h.Open(folder->Write("long.gpx", GpxText({{points}})));
        h.Check(idMiles, false);
        h.Enter(idSegmentLength, "0.1");
        // The entry is in kilometres while the activity keeps metres: 0.1 becomes 100.0.
        QCOMPARE(h.window.State().loadedFile.activities[0].resegmentLength, 100.0);
        // The windows are 0 to 100 m, 100 to 200 m and the rest up to 290 m; with the complete
        // activity and the blank row that makes five rows.
        QCOMPARE(h.List()->model()->rowCount(), 5);
        h.DoubleClickRow(4);
        ProfileView& profile = h.extras->Profile();
        QVERIFY(profile.isVisible());
        QVERIFY(test::WaitForProfile(profile));
        QCOMPARE(profile.Title(), QString("Profile - Segment 3"));
        QCOMPARE(profile.stretch(), 2);
        QCOMPARE(profile.series().from, 0.2);
        // The length is worked out from latitudes rounded in the file, so the end is checked to
        // within a metre. The boundaries below are then compared with that same end and not with
        // 0.29.
        QVERIFY(qAbs(profile.series().to - 0.29) < 0.001);
        QCOMPARE(profile.series().boundaries, (std::vector<double>{0.2, profile.series().to}));

        // Back to the file's own segments: window 3 is gone, and the
        // profile shows the complete activity in its place.
        h.Enter(idSegmentLength, "original");
        QVERIFY(profile.isVisible());
        QVERIFY(test::WaitForProfile(profile));
        // The file has one segment of its own, so stretch 2 no longer exists and the pane falls
        // back to the complete activity.
        QCOMPARE(profile.stretch(), completeActivityStretch);
        QCOMPARE(profile.Title(), QString("Profile - Complete activity"));

        h.window.HideProfile();
        // A change of options rebuilds an open profile, but must not bring back one that has been
        // closed.
        h.Enter(idThreshold, "2");
        QVERIFY(!profile.isVisible()); // a closed profile stays closed
    }

private:
    std::unique_ptr<test::TemporaryFolder> folder;
    // The path of the fixture, written anew by init for each test.
    std::string ride;
};

int main(int argc, char** argv)
{
    // A desktop's own file dialog would wait for a person; Qt's is driven by the tests.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // The attribute above is set before the application is built, so it holds from the first
    // dialog on.
    QApplication application(argc, argv);
    // This has to come after the application is built: on Unix, QApplication adopts the locale of
    // the environment, and C formatting could then write a comma for the decimal point.
    KeepCNumbers();
    WindowExtrasTest test;
    // The exit code is 0 only when every test has passed.
    return QTest::qExec(&test, argc, argv);
}

#include "window_extras_test.moc"
