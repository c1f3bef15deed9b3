// The real quillon program with the four shipped plugins against one fake
// index server, checked from outside only: the requests each plugin sends,
// the files delivered into the NZB and torrent folders, seen.conf,
// shows.conf and their backups, main.conf after SIGTERM (Windows: Ctrl+C),
// a refused second copy, and a restart that carries on where the first run
// stopped. On Windows, which has no window program yet, the headless host
// runs the same start-up, passes and exit (QUILLON_PROGRAM names it there).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "e2e_common.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::SizeIs;
using ::testing::UnorderedElementsAreArray;

std::string TempName(pid_t pid, const std::string &url, const char *kind) {
    std::string lower = url;
    for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    uLong crc = crc32(0L, reinterpret_cast<const Bytef *>(lower.data()), static_cast<uInt>(lower.size()));
    return "quillon_dl." + std::to_string(pid) + "." + std::to_string(crc) + "." + kind;
}

// seen.conf as a map of name to time; every line must be complete.
std::map<std::string, int64_t> ReadSeen(const std::string &text) {
    std::map<std::string, int64_t> seen;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "unfinished line in seen.conf";
        if (end == std::string::npos)
            break;
        std::string line = text.substr(start, end - start);
        size_t equals = line.rfind('=');
        EXPECT_NE(equals, std::string::npos) << line;
        if (equals != std::string::npos)
            seen[line.substr(0, equals)] = std::stoll(line.substr(equals + 1));
        start = end + 2;
    }
    return seen;
}

std::vector<std::string> Keys(const std::map<std::string, int64_t> &map) {
    std::vector<std::string> keys;
    for (const auto &entry : map)
        keys.push_back(entry.first);
    return keys;
}

// Backups of `name` in backup/ ("<name>.MMDDYYYYNN"), their contents in the
// order of their counters.
std::vector<std::string> Backups(const Home &home, const std::string &name) {
    std::vector<std::string> contents;
    std::regex pattern(std::regex_replace(name, std::regex("\\."), "\\.") + "\\.[0-9]{10}");
    std::vector<std::string> names;
    for (const std::string &file : Home::List(home.Data("backup")))
        if (std::regex_match(file, pattern))
            names.push_back(file);
    std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
        return a.substr(a.size() - 2) < b.substr(b.size() - 2);
    });
    for (const std::string &file : names)
        contents.push_back(ReadAll(home.Data("backup/" + file)));
    return contents;
}

const char kNzb[] = "<?xml version=\"1.0\"?>\n<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\"></nzb>\n";

class EndToEnd : public ::testing::Test {
protected:
    IndexServer server;
    Home home;
    std::string A = server.Address();
    Services services{A};

    std::vector<ShowEntry> shows;
    int64_t foxtrotNext = static_cast<int64_t>(std::time(nullptr)) + 200000;

    void SetUp() override {
        services.ServeDefaults(server);
        shows = {
            {"Alpha Show", "", 0, 0, 0, 1, 1, 0},
            {"Bravo Show", "", 0, 0, 1, 2, 9, 0},
            {"Charlie Show", "German", 0, 0, 0, 4, 5, 0},
            {"Delta Show", "", 1, 0, 0, 1, 3, 0},
            {"Echo Show", "", 0, 1, 0, 1, 1, 0},
            {"Foxtrot Show", "", 0, 0, 0, 7, 1, foxtrotNext},
        };
        WriteAll(home.Data("shows.conf"), ShowsConfText(shows));
        WriteAll(home.Data("main.conf"), MainConf());
        PluginSetup setup;
        setup.address = A;
        WriteAll(home.Data("plugins.ini"), PluginsIniText(setup));
    }

    std::string MainConf() const { return MainConfText(1, 3600, 0, 0, home.nzb, home.torrents); }

    // First run's answers: ezRSS has two fitting releases of Alpha 1x01 (one
    // behind a redirect) and one whose file is gone; NZBIndex has Bravo's
    // 3x01, the first file missing; Newzbin has two reports of Charlie 4x05,
    // the second failing over DirectNZB; NZBMatrix asks for a pause before
    // both its search and its download.
    void ServeFirstRun() {
        server.On(services.Ez(shows[0]),
                  Ok(Rss({RssItem("Alpha Show 1x01 HDTV XviD", A + "/t/alpha-101.torrent"),
                          RssItem("Alpha Show 1x01 720p HDTV", A + "/t/alpha-101-720p"),
                          RssItem("Alpha Show 1x02 HDTV", A + "/t/alpha-102.torrent"),
                          RssItem("Alpha Show 1x01 PROPER", A + "/t/gone.torrent")})));
        server.On("/t/alpha-101.torrent", Ok("d8:announce3:abc4:infod4:name3:101ee"));
        server.On("/t/alpha-101-720p", RedirectTo(A + "/t/alpha-101-720p.torrent"));
        server.On("/t/alpha-101-720p.torrent", Ok("d8:announce3:abc4:infod4:name4:720pee"));
        server.On("/t/alpha-102.torrent", Ok("d8:announce3:abc4:infod4:name3:102ee"));

        server.On(services.Generic(shows[1], 3, 1),
                  Ok(Rss({RssItem("Bravo.Show.S03E01.720p.HDTV.x264-AAA", "",
                                  "<enclosure url=\"" + A + "/n/bravo-aaa.nzb\" type=\"application/x-nzb\"/>"),
                          RssItem("Bravo.Show.S03E01.720p.HDTV.x264-BBB", A + "/n/bravo-bbb.nzb"),
                          RssItem("Bravo.Show.S03E01.720p.HDTV.x264-CCC", A + "/n/bravo-ccc.nzb")})));
        server.On("/n/bravo-bbb.nzb", Ok(std::string(kNzb) + "<!-- bbb -->"));

        server.On(services.Newzbin(shows[2], 4, 5),
                  Ok(Rss({NewzbinItem("Charlie.Show.4x05.German.HDTV", 101),
                          NewzbinItem("Charlie Show 4x05 German WEB", 102)})));
        server.On(services.DirectNzb(101), Ok(std::string(kNzb) + "<!-- 101 -->"));

        server.On(services.Matrix(shows[3], 1, 3), Ok("error:please_wait_1;\n"));
        server.Then(services.Matrix(shows[3], 1, 3),
                    Ok("NZBID:9001;\nNZBNAME:Delta.Show.S01E03.HDTV;\nLINK:x;\n|\n"
                       "NZBID:9002;\nNZBNAME:Delta Show S01E03 HDTV;\nLINK:y;\n|\n"));
        server.On(services.MatrixDownload(9002), Ok("error:please_wait_1"));
        server.Then(services.MatrixDownload(9002), Ok(std::string(kNzb) + "<!-- 9002 -->"));
    }

    std::string NewzbinItem(const std::string &title, int id) {
        return RssItem(title, "",
                       "<report:id>" + std::to_string(id) + "</report:id><report:nzb>" + A + "/browse/" +
                           std::to_string(id) + "/nzb</report:nzb>");
    }
};

TEST_F(EndToEnd, TwoRunsDeliverEachReleaseOnceAndKeepEveryFile) {
    ServeFirstRun();
    const std::string program = QUILLON_PROGRAM;
    std::vector<std::string> order = PluginLoadOrder(program);
    // The Newznab rows are not enabled here and send nothing.
    order.erase(std::remove(order.begin(), order.end(), PluginFile("newznab")), order.end());
    ASSERT_EQ(order.size(), 4u);

    // ---- first run --------------------------------------------------------
    const int64_t before = std::time(nullptr);
    Program first(home, program);
    ASSERT_TRUE(first.WaitForInstanceLock()) << first.Err();

    // A second copy on the same data folder is refused and changes nothing.
    {
        Program second(home, program);
        EXPECT_EQ(second.Wait(), 0);
        EXPECT_THAT(second.Err(), HasSubstr("Error: Quillon is already running!"));
        EXPECT_EQ(ReadAll(home.Data("main.conf")), MainConf());
    }

    ASSERT_TRUE(WaitUntil([&] { return Exists(home.Data("seen.conf")) && home.XdgOpenCalls().size() == 1; }))
        << server.Requests().size() << " requests; " << first.Err();
    const int64_t after = std::time(nullptr);

    // The exact requests, plugin by plugin in slot order, until one delivers.
    RequestModel model(services, order);
    model.Ask(shows[0], 1, 1, PluginFile("ezRSS"),
              {"GET /t/alpha-101.torrent", "GET /t/alpha-101-720p", "GET /t/alpha-101-720p.torrent",
               "GET /t/gone.torrent"});
    model.Ask(shows[1], 2, 9, "", {});
    model.Ask(shows[1], 3, 1, PluginFile("generic"), {"GET /n/bravo-aaa.nzb", "GET /n/bravo-bbb.nzb"});
    model.Ask(shows[2], 4, 5, PluginFile("newzbin"),
              {"POST " + services.DirectNzb(101), "POST " + services.DirectNzb(102)});
    model.Ask(shows[3], 1, 3, PluginFile("nzbmatrix"),
              {"GET " + services.Matrix(shows[3], 1, 3), "GET " + services.MatrixDownload(9002),
               "GET " + services.MatrixDownload(9002)});
    std::vector<RecordedRequest> requests = server.Requests();
    std::vector<std::string> lines;
    for (const RecordedRequest &r : requests)
        lines.push_back(r.Line());
    EXPECT_THAT(lines, ElementsAreArray(model.lines));
    for (const RecordedRequest &r : requests) {
        if (r.target.rfind("/search/query", 0) == 0) {
            EXPECT_EQ(r.authorization, "Basic bnpidXNlcjpzZWNyZXQ=") << "newzbin search carries the account";
        }
    }

    // Delivered files, byte for byte, and nothing left in the temporary folder.
    EXPECT_THAT(Home::List(home.torrents),
                UnorderedElementsAreArray(std::vector<std::string>{TempName(first.Pid(), A + "/t/alpha-101.torrent", "torrent"),
                                           TempName(first.Pid(), A + "/t/alpha-101-720p", "torrent")}));
    EXPECT_EQ(ReadAll(home.torrents + TempName(first.Pid(), A + "/t/alpha-101-720p", "torrent")),
              "d8:announce3:abc4:infod4:name4:720pee");
    EXPECT_THAT(Home::List(home.nzb),
                UnorderedElementsAreArray(std::vector<std::string>{TempName(first.Pid(), A + "/n/bravo-bbb.nzb", "nzb"),
                                           "101_Charlie.Show.4x05.German.HDTV.nzb",
                                           "9002_Delta_Show_S01E03_HDTV.nzb"}));
    EXPECT_EQ(ReadAll(home.nzb + "9002_Delta_Show_S01E03_HDTV.nzb"), std::string(kNzb) + "<!-- 9002 -->");
    EXPECT_EQ(ReadAll(home.nzb + "101_Charlie.Show.4x05.German.HDTV.nzb"), std::string(kNzb) + "<!-- 101 -->");
    EXPECT_THAT(Home::FilesBelow(home.tmp), ElementsAre());
    EXPECT_THAT(home.XdgOpenCalls(), ElementsAre(A + "/browse/102/nzb"));

    // The seen list holds every release taken; the two whose download failed
    // (Alpha's PROPER, Bravo's AAA) lost their marks again.
    std::map<std::string, int64_t> seen = ReadSeen(ReadAll(home.Data("seen.conf")));
    EXPECT_THAT(Keys(seen), ElementsAre("Alpha Show 1x01 720p HDTV", "Alpha Show 1x01 HDTV XviD",
                                        "Bravo.Show.S03E01.720p.HDTV.x264-BBB", "Charlie Show 4x05 German WEB",
                                        "Charlie.Show.4x05.German.HDTV", "Delta Show S01E03 HDTV"));
    for (const auto &entry : seen) {
        EXPECT_GE(entry.second, before);
        EXPECT_LE(entry.second, after);
    }

    // Shows advanced: next episode, season roll-over, Skip's six days.
    std::vector<ShowEntry> advanced = shows;
    advanced[0].episode = 2;
    advanced[1].season = 3;
    advanced[1].episode = 2;
    advanced[2].episode = 6;
    advanced[3].episode = 4;
    std::string showsText = ReadAll(home.Data("shows.conf"));
    std::smatch next;
    ASSERT_TRUE(std::regex_search(showsText, next, std::regex("ShowName Delta Show\n(?:.*\n){5}\t\tNextSearch (-?[0-9]+)\n")))
        << showsText;
    advanced[3].nextSearch = std::stoll(next[1]);
    EXPECT_GE(advanced[3].nextSearch, before + 518400);
    EXPECT_LE(advanced[3].nextSearch, after + 518400);
    EXPECT_EQ(showsText, ShowsConfText(advanced));
    EXPECT_THAT(Backups(home, "shows.conf"), ElementsAre(ShowsConfText(shows)));
    EXPECT_THAT(Backups(home, "seen.conf"), ElementsAre());  // there was none to keep

    // SIGTERM (Ctrl+C): the normal exit, main.conf backed up and written.
    EXPECT_EQ(ReadAll(home.Data("main.conf")), MainConf());
    first.Stop();
    ASSERT_EQ(first.Wait(), 0) << first.Err();
    EXPECT_EQ(ReadAll(home.Data("main.conf")), MainConf());
    EXPECT_THAT(Backups(home, "main.conf"), ElementsAre(MainConf()));

    // ---- second run on the same folder ------------------------------------
    // Newzbin lists the report fetched before beside a new one; ezRSS now has
    // the episode Alpha waits for.
    server.On(services.Newzbin(advanced[2], 4, 6),
              Ok(Rss({NewzbinItem("Charlie.Show.4x05.German.HDTV", 101),
                      NewzbinItem("Charlie.Show.4x06.German.HDTV", 103)})));
    server.On(services.DirectNzb(103), Ok(std::string(kNzb) + "<!-- 103 -->"));
    const size_t firstRunRequests = server.RequestCount();
    const std::string firstSeen = ReadAll(home.Data("seen.conf"));

    const std::string seenStamp = FileStamp(home.Data("seen.conf"));
    Program again(home, program);
    ASSERT_TRUE(again.WaitForInstanceLock()) << again.Err();
    ASSERT_TRUE(WaitUntil([&] { return FileStamp(home.Data("seen.conf")) != seenStamp; })) << again.Err();
    ASSERT_NE(ReadAll(home.Data("seen.conf")).find("Charlie.Show.4x06.German.HDTV"), std::string::npos)
        << again.Err();

    RequestModel model2(services, order);
    model2.Ask(advanced[0], 1, 2, PluginFile("ezRSS"), {"GET /t/alpha-102.torrent"});
    model2.Ask(advanced[1], 3, 2, "", {});
    model2.Ask(advanced[1], 4, 1, "", {});
    model2.Ask(advanced[2], 4, 6, PluginFile("newzbin"), {"POST " + services.DirectNzb(103)});
    // Delta waits six days; Echo is paused; Foxtrot is not due.
    std::vector<std::string> lines2 = server.Lines();
    lines2.erase(lines2.begin(), lines2.begin() + static_cast<long>(firstRunRequests));
    EXPECT_THAT(lines2, ElementsAreArray(model2.lines));

    std::vector<ShowEntry> advanced2 = advanced;
    advanced2[0].episode = 3;
    advanced2[2].episode = 7;
    EXPECT_EQ(ReadAll(home.Data("shows.conf")), ShowsConfText(advanced2));
    std::map<std::string, int64_t> seen2 = ReadSeen(ReadAll(home.Data("seen.conf")));
    EXPECT_EQ(seen2.size(), seen.size() + 2);
    EXPECT_EQ(seen2.count("Alpha Show 1x02 HDTV"), 1u);
    for (const auto &entry : seen)
        EXPECT_EQ(seen2[entry.first], entry.second) << "an old entry keeps its time: " << entry.first;
    EXPECT_EQ(Home::List(home.nzb).size(), 4u);
    EXPECT_TRUE(Exists(home.nzb + "103_Charlie.Show.4x06.German.HDTV.nzb"));
    EXPECT_EQ(Home::List(home.torrents).size(), 3u);
    EXPECT_TRUE(Exists(home.torrents + TempName(again.Pid(), A + "/t/alpha-102.torrent", "torrent")));
    EXPECT_THAT(Backups(home, "shows.conf"), ElementsAre(ShowsConfText(shows), ShowsConfText(advanced)));
    EXPECT_THAT(Backups(home, "seen.conf"), ElementsAre(firstSeen));

    again.Stop();
    ASSERT_EQ(again.Wait(), 0) << again.Err();
    EXPECT_EQ(ReadAll(home.Data("main.conf")), MainConf());
    EXPECT_THAT(Backups(home, "main.conf"), ElementsAre(MainConf(), MainConf()));

    // Nothing was written outside the data, NZB and torrent folders (Qt may
    // keep its own settings under the home folder's .config and .cache).
    for (const std::string &file : home.AllFiles()) {
        bool inside = file.rfind("xdg/Quillon/", 0) == 0 || file.rfind("nzb/", 0) == 0 ||
                      file.rfind("torrents/", 0) == 0 || file.rfind(".config/", 0) == 0 ||
                      file.rfind(".cache/", 0) == 0;
        EXPECT_TRUE(inside) << file;
    }
    EXPECT_THAT(Home::List(home.work), ElementsAre());
}

// One show, "Solo Show", whose 1x01 the generic plugin finds as an NZB at
// /n/solo.nzb, written into the data folder with main.conf (both kinds of
// file opened when `open` is 1, moved into their folders when 0) and
// plugins.ini (the generic plugin alone unless `allPlugins`); main.conf's
// text is returned.
std::string ServeSoloShow(Home &home, IndexServer &server, int open, bool allPlugins) {
    Services services(server.Address());
    services.ServeDefaults(server);
    ShowEntry show{"Solo Show", "", 0, 0, 0, 1, 1, 0};
    server.On(services.Generic(show, 1, 1),
              Ok(Rss({RssItem("Solo.Show.S01E01", server.Address() + "/n/solo.nzb")})));
    server.On("/n/solo.nzb", Ok(kNzb));
    WriteAll(home.Data("shows.conf"), ShowsConfText({show}));
    const std::string mainConf = MainConfText(1, 3600, open, open, home.nzb, home.torrents);
    WriteAll(home.Data("main.conf"), mainConf);
    PluginSetup setup;
    setup.address = server.Address();
    if (!allPlugins)
        setup.ezrss = setup.newzbin = setup.nzbmatrix = false;
    WriteAll(home.Data("plugins.ini"), PluginsIniText(setup));
    return mainConf;
}

// Data, NZB and temporary folders below a folder whose name has spaces and
// characters beyond ASCII: the paths travel as UTF-8 through the command
// line, the environment, main.conf and the host's own calls (UTF-16 at the
// system on Windows), and the file arrives where main.conf says.
TEST(Paths, FoldersWithSpacesAndNonAsciiNamesWork) {
    Home home("Dossier d'\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xce\xa9");
    IndexServer server;
    const std::string mainConf = ServeSoloShow(home, server, 0, false);

    RunOptions once;
    once.args = {"--passes", "1"};
    Program host(home, QUILLON_HEADLESS, once);
    ASSERT_EQ(host.Wait(120), 0) << host.Err() << host.Out();
    std::vector<std::string> delivered = Home::List(home.nzb);
    ASSERT_THAT(delivered, ElementsAre(::testing::StartsWith("quillon_dl."))) << host.Out();
    EXPECT_EQ(ReadAll(home.nzb + delivered[0]), kNzb);
    EXPECT_NE(ReadAll(home.Data("seen.conf")).find("Solo.Show.S01E01="), std::string::npos);
    EXPECT_EQ(ReadAll(home.Data("main.conf")), mainConf);
    EXPECT_THAT(Home::FilesBelow(home.tmp), ElementsAre());
    EXPECT_THAT(LinesWith(host.Out(), "rror"), ElementsAre()) << host.Out();
}

// "Open with the default application" from the headless host, which exits
// right after its pass: the program handed the file reads it later, so it
// must still be there; the temporary folder is left with nothing in it.
TEST(Headless, AFileOpenedWithTheDefaultApplicationOutlivesTheProgram) {
    Home home;
    IndexServer server;
    ServeSoloShow(home, server, 1, false);

    RunOptions once;
    once.args = {"--passes", "1"};
    Program host(home, QUILLON_HEADLESS, once);
    ASSERT_EQ(host.Wait(120), 0) << host.Err() << host.Out();
    ASSERT_TRUE(WaitUntil([&] { return home.XdgOpenCalls().size() == 1; })) << host.Out();
    const std::string opened = home.XdgOpenCalls()[0];
    EXPECT_EQ(ReadAll(opened), kNzb) << opened;
#ifndef _WIN32
    EXPECT_EQ(opened.rfind(home.Below(".cache/Quillon/opened/"), 0), 0u) << opened;
#endif
    EXPECT_THAT(LinesWith(host.Out(), "Opened NZB with the default application: " + opened), SizeIs(1))
        << host.Out();
    EXPECT_THAT(Home::List(home.tmp), ElementsAre());
    std::remove(opened.c_str());
}

#ifndef _WIN32
// `cmake --install` into a fresh prefix gives a tree that runs on its own:
// the program started through bin/quillon finds libvorlocomdlg.so and the
// plugins beside it, searches, delivers and exits cleanly.
TEST(Installed, TreeRunsFromAnyPrefix) {
    Home home;
    const std::string prefix = home.box.File("prefix");
    std::string command = std::string("\"") + CMAKE_COMMAND + "\" --install \"" + QUILLON_BUILD_DIR +
                          "\" --prefix \"" + prefix + "\" > \"" + home.box.File("install.log") + "\" 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadAll(home.box.File("install.log"));
    for (const char *file : {"bin/quillon", "lib/quillon/quillon", "lib/quillon/libvorlocomdlg.so",
                             "lib/quillon/plugins/qln_ezRSS.so", "lib/quillon/plugins/qln_generic.so",
                             "lib/quillon/plugins/qln_newzbin.so", "lib/quillon/plugins/qln_nzbmatrix.so",
                             "lib/quillon/plugins/qln_newznab.so",
                             "share/applications/quillon.desktop",
                             "share/icons/hicolor/scalable/apps/quillon.svg"})
        EXPECT_TRUE(Exists(prefix + "/" + file)) << file;

    IndexServer server;
    ServeSoloShow(home, server, 0, true);

    Program program(home, prefix + "/bin/quillon");
    ASSERT_TRUE(program.WaitForInstanceLock()) << program.Err();
    ASSERT_TRUE(WaitUntil([&] { return Exists(home.Data("seen.conf")); })) << program.Err();
    EXPECT_EQ(Home::List(home.nzb).size(), 1u);
    program.Stop();
    EXPECT_EQ(program.Wait(), 0) << program.Err();
    EXPECT_EQ(ReadAll(home.Data("main.conf")), MainConfText(1, 3600, 0, 0, home.nzb, home.torrents));
}
#endif

}  // namespace
