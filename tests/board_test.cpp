// The score board as its players and its attackers meet it: koravel-board started for real on
// loopback, games sent by the game's own client code, forged, repeated and hostile uploads,
// rude connections by the thousand, and a server killed in the middle of its work.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/syscall.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>

#include "format/recording.h"
#include "tests/board_games.h"

namespace {

using namespace board_test;

// A gzip bomb: a few tens of kilobytes that inflate to nearly 32 MiB of moves, all of one poll.
std::string Bomb() {
    std::string moves = "# koravel replay 1 seed 1\n";
    while (moves.size() < (31u << 20)) moves += "0 move 1 1 @1\n";
    return GzipOf(moves + "30000 end\n");
}

// Connections that promise a body and never send it, and connections that say nothing, each
// from an address of `block`; kept open by the caller.
std::vector<int> RudeCrowd(int port, int block, int promising, int silent) {
    std::vector<int> rude;
    for (int i = 0; i < promising + silent; ++i) {
        const int fd =
            Connect(port, "127.0." + std::to_string(block) + "." + std::to_string(1 + i / 20));
        if (fd < 0) continue;
        if (i < promising)
            SendAll(fd, "POST /api/games HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000\r\n\r\n#");
        rude.push_back(fd);
    }
    return rude;
}

// How many of 100 asks for the table are answered.
int TopsAnswered(httplib::Client& client) {
    int answered = 0;
    for (int i = 0; i < 100; ++i) {
        const auto r = client.Get("/api/top");
        answered += r && r->status == 200;
    }
    return answered;
}

// How many of `fds` the other end closes within `seconds`; all are closed here after.
int ClosedWithin(const std::vector<int>& fds, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int closed = 0;
    for (int fd : fds) {
        char buffer[4096];
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            pollfd p{fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) break;
            if (::recv(fd, buffer, sizeof buffer, 0) <= 0) {
                ++closed;
                break;
            }
        }
        ::close(fd);
    }
    return closed;
}

TEST(Board, AGameGoesFromTheClientToThePageAndPlaysBackTheSame) {
    const auto dir = GameDir("board_e2e");
    Board board(dir, dir / "board.sqlite3");
    auto run = RunSim(dir, "--bot player --seed 1 --frames 20800 --board " + board.Url());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr("the board has your game of 86840 points as BOT"));
    auto page = board.Client().Get("/");
    ASSERT_TRUE(page);
    EXPECT_THAT(page->body, HasSubstr("<td class=n>BOT</td>"));
    const auto top = json::parse(board.Client().Get("/api/top?limit=5")->body);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0]["score"], 86840);
    EXPECT_EQ(top[0]["level"], 24);
    const auto kvr =
        board.Client().Get("/api/games/" + std::to_string(int(top[0]["id"])) + "/recording");
    ASSERT_TRUE(kvr && kvr->status == 200);
    std::ofstream(dir / "watched.kvr", std::ios::binary) << kvr->body;
    const auto watched = RunSim(dir, "--replay " + (dir / "watched.kvr").string());
    ASSERT_EQ(watched.status, 0) << watched.err;
    // Frame for frame as played, to the initials and beyond; the recording was taken in the
    // middle of its last frame, so that one may differ.
    ASSERT_GT(watched.trace.size(), 20714u);
    for (size_t f = 0; f + 1 < watched.trace.size(); ++f)
        ASSERT_EQ(watched.trace[f], run.trace[f]) << "frame " << f;
}

// A game belongs to its first upload: sent again in other words or with other initials it is
// the same game, and the list shows each name's best game once.
TEST(Board, AGameIsWhatItsReplayShowsAndIsKeptOnce) {
    const auto dir = GameDir("board_forged");
    Board board(dir, dir / "board.sqlite3");
    const std::string real = Recorded(dir, "player", 3, 22500);
    const auto truth = GamesOf(dir, real);
    ASSERT_EQ(truth.at(0)["score"], 88360);
    const int64_t over = truth.at(0)["frame"];
    const json first = Send(board, real);
    ASSERT_EQ(first["state"], "stored") << first;
    EXPECT_TRUE(first["new"].get<bool>());
    EXPECT_EQ(first["stored"]["score"], 88360);
    // Which rules it was played by, and which build proved it.
    EXPECT_EQ(first["stored"]["rules"], kRulesVersion);
    EXPECT_THAT(first["stored"]["verifiedBy"].get<std::string>(), StartsWith("koravel-sim "));
    const int64_t id = first["game"];

    // The same game in other words.
    const auto header = real.find('\n') + 1;
    const std::string seed =
        real.substr(real.find(" seed ") + 6, real.find(" rules ") - real.find(" seed ") - 6);
    const std::string reseeded = "# koravel replay 2 seed " +
                                 std::to_string(std::stoll(seed) + (int64_t(1) << 31)) +
                                 " rules 1\n" + real.substr(header);
    const std::string renamed = EachLine(real, [&](const std::string& l) {
        // The initials' moves go elsewhere (other letters, the same game), and the end later, to
        // leave time to finish them.
        if (l.find(" end") != std::string::npos) return std::to_string(FrameOf(l) + 20000) + " end";
        const auto move = l.find(" move ");
        if (FrameOf(l) <= over || move == std::string::npos) return l;
        const auto x = move + 6, y = l.find(' ', x);
        return l.substr(0, x) + std::to_string((std::stoi(l.substr(x, y - x)) + 37) % 800) +
               l.substr(y);
    });
    const auto renamedGames = GamesOf(dir, renamed);
    ASSERT_FALSE(renamedGames.empty());
    ASSERT_NE(renamedGames[0]["name"], truth[0]["name"]) << "the initials did not change";
    const std::vector<std::pair<const char*, std::string>> same = {
        {"a comment", real.substr(0, header) + "# mine now\n" + real.substr(header)},
        {"'02' for the version", "# koravel replay 02" + real.substr(18)},
        {"the seed plus 2^31", reseeded},
        {"CRLF", EachLine(real, [](const std::string& l) { return l + "\r"; })},
        {"no table", EachLine(real,
                              [](const std::string& l) {
                                  return l.rfind("# koravel table", 0) == 0 ? std::string() : l;
                              })},
        {"a later end", EachLine(real,
                                 [](const std::string& l) {
                                     return l.find(" end") != std::string::npos
                                                ? std::to_string(FrameOf(l) + 900) + " end"
                                                : l;
                                 })},
        {"other initials", renamed},
    };
    for (const auto& [what, text] : same) {
        const json again = Send(board, text);
        EXPECT_EQ(again["state"], "stored") << what << ": " << again;
        EXPECT_EQ(again["game"], id) << what;
        EXPECT_FALSE(again.value("new", true)) << what;
        EXPECT_EQ(again["stored"]["name"], first["stored"]["name"]) << what;
    }

    // Forgeries are stored as their replays show them, or refused with a reason.
    std::string claimed = real, table = real;
    claimed.insert(header, "# score 99999999\n");
    table.replace(table.find("# koravel table"), 15,
                  "# koravel table 99999999 60 -424f54\n# koravel table");
    const std::string changed = EachLine(real, [](const std::string& l) {
        const int64_t f = FrameOf(l);
        return f > 3000 && f < 9000 && l.find(" move ") != std::string::npos
                   ? l.substr(0, l.find(' ')) + " move 400 300" + l.substr(l.find(" @"))
                   : l;
    });
    for (const std::string& forged : {claimed, table, changed}) {
        const auto games = GamesOf(dir, forged);
        const json v = Send(board, forged);
        if (v["state"] == "stored") {
            int best = 0;
            for (const auto& g : games) best = std::max(best, int(g["score"]));
            EXPECT_EQ(v["stored"]["score"], best);
        } else {
            EXPECT_EQ(v["state"], "refused") << v;
            EXPECT_TRUE(games.empty()) << v;
        }
    }
    EXPECT_EQ(Send(board, real + real)["state"], "refused"); // two glued are no recording

    // (Each name's best once, every game with all=1 and none of 0 points: the store's own
    // suite, StoreConformance.) The page runs no script of its own.
    EXPECT_THAT(board.Client().Get("/")->body, Not(HasSubstr("<script")));
}

TEST(Board, HostileUploadsAndRequestsGetAReasonAndThePageIsServedAsItIs) {
    const auto dir = GameDir("board_hostile");
    const fs::path web = dir / "web";
    fs::create_directories(web / "inner");
    std::ofstream(web / "index.html") << "<!doctype html><title>page</title>";
    const std::string wasm(200000, 'w');
    std::ofstream(web / "koravel.wasm") << wasm;
    std::ofstream(web / "koravel.wasm.gz") << GzipOf(wasm);
    std::ofstream(dir / "secret.txt") << "not for the world";
    fs::create_symlink(dir / "secret.txt", web / "link");
    fs::create_directory_symlink(dir, web / "inner" / "up");
    Board board(dir, dir / "board.sqlite3", {"--web", web.string()});
    const std::string real = Recorded(dir, "random", 1, 1200);
    auto status = [](const httplib::Result& r) { return r ? r->status : -1; };
    // Over 4 MiB: refused before the body is sent, or after a body sent anyway.
    const std::string large = RawRequest(
        board.port, "POST /api/games HTTP/1.1\r\nHost: x\r\nContent-Length: 5000000\r\n\r\n");
    EXPECT_THAT(large, StartsWith("HTTP/1.1 413"));
    EXPECT_EQ(status(Post(board, std::string(4 << 20, 'x'))), 400);
    // A gzip bomb: nearly 32 MiB of moves in a few hundred kilobytes. The board keeps it as it
    // came; the verifier inflates it within its limits and finds no game over in it.
    const json bomb = Send(board, Bomb());
    EXPECT_EQ(bomb["state"], "refused") << bomb;
    const json zeros = Send(board, GzipOf(std::string(100 << 20, '\0')));
    EXPECT_THAT(zeros["error"].get<std::string>(), HasSubstr("inflates beyond")) << zeros;
    httplib::Headers encoded = {{"Content-Encoding", "gzip"}};
    EXPECT_EQ(status(board.Client().Post("/api/games", encoded, GzipOf(real),
                                         "application/octet-stream")),
              415);
    // curl's --data-binary says it is a form: told what to send instead, whatever the size.
    const auto form = board.Client().Post("/api/games", real, "application/x-www-form-urlencoded");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->status, 415);
    EXPECT_THAT(form->body, HasSubstr("application/octet-stream"));
    // Never a recording, a recording that never ends, and one with no game over.
    EXPECT_EQ(Send(board, "GET / HTTP/1.1\r\n")["status"], 400);
    std::string endless = real.substr(0, real.rfind('\n', real.size() - 2) + 1) + "400000 end\n";
    EXPECT_EQ(Send(board, endless)["state"], "refused");
    const json unfinished =
        Send(board, real.substr(0, real.find("\n", real.find("@")) + 1) + "10 end\n");
    EXPECT_EQ(unfinished["error"], "no game in the recording reached its end") << unfinished;
    // A reason quoting bytes that are not text is kept and said in printable ASCII: the JSON
    // that carries it could not hold them, nor PostgreSQL's text.
    const json quoted = Send(board, real.substr(0, real.find('\n') + 1) + "5 \xff\xfe\x01 1 1\n");
    ASSERT_EQ(quoted["state"], "refused") << quoted;
    EXPECT_THAT(quoted["error"].get<std::string>(), HasSubstr("'\?\?\?'"));
    for (const char* query :
         {"/api/top?limit=0", "/api/top?limit=abc", "/api/top?since=-1", "/api/top?all=2",
          "/api/top?limit=99999999999999999999", "/api/games/0", "/api/games/99999999999999999",
          "/nothing", "/api/games/1/x", "/api/submissions/0", "/play/link",
          "/play/inner/up/secret.txt", "/play/../secret.txt", "/play/index.html%00.txt"}) {
        const auto r = board.Client().Get(query);
        ASSERT_TRUE(r) << query;
        EXPECT_TRUE(r->status == 400 || r->status == 404) << query << ": " << r->status;
        EXPECT_TRUE(json::parse(r->body, nullptr, false).contains("error")) << query;
        EXPECT_THAT(r->body, Not(HasSubstr("not for the world"))) << query;
    }
    EXPECT_EQ(board.Client().Get("/play/")->body, "<!doctype html><title>page</title>");
    // The page downloads once: gzip to those who take it (as it is to others), then only "304
    // Not Modified".
    auto page = board.Client();
    page.set_decompress(false);
    const auto plain = page.Get("/play/koravel.wasm");
    EXPECT_EQ(plain->body, wasm);
    EXPECT_EQ(plain->get_header_value("Content-Type"), "application/wasm");
    const auto zipped = page.Get("/play/koravel.wasm", {{"Accept-Encoding", "gzip, br"}});
    EXPECT_EQ(zipped->body, GzipOf(wasm));
    EXPECT_EQ(zipped->get_header_value("Vary"), "Accept-Encoding");
    EXPECT_EQ(zipped->get_header_value("Cache-Control"), "no-cache");
    const std::string tag = zipped->get_header_value("ETag");
    EXPECT_NE(tag, plain->get_header_value("ETag"));
    EXPECT_EQ(page.Get("/play/koravel.wasm", {{"Accept-Encoding", "gzip"}, {"If-None-Match", tag}})
                  ->status,
              304);
    EXPECT_EQ(status(Post(board, real, "?game=<b>")), 400);
    // Lengths given twice, or twice over, frame a request two ways behind a proxy: refused.
    for (const char* framing : {"Content-Length: 50\r\n", "Transfer-Encoding: chunked\r\n"})
        EXPECT_THAT(RawRequest(board.port, std::string("POST /api/games HTTP/1.1\r\nHost: "
                                                       "x\r\nContent-Length: 5\r\n") +
                                               framing + "\r\nhello"),
                    StartsWith("HTTP/1.1 400"))
            << framing;
    // 800 ranges of one recording: one whole answer, not 800 copies.
    std::string ranges = "bytes=0-";
    for (int i = 1; i < 800; ++i) ranges += ",0-";
    const json kept = Send(board, real);
    const std::string path = "/api/games/" + std::to_string(int64_t(kept["game"])) + "/recording";
    const auto ranged = board.Client().Get(path, {{"Range", ranges}});
    ASSERT_TRUE(ranged);
    EXPECT_EQ(ranged->body.size(), board.Client().Get(path)->body.size());
    // A verifier that crashes or hangs is the upload's refusal and the operator's log line.
    for (const char* script : {"#!/bin/sh\nkill -SEGV $$\n", "#!/bin/sh\nexec sleep 100\n"}) {
        std::ofstream(dir / "fake-sim") << script;
        fs::permissions(dir / "fake-sim", fs::perms::owner_all);
        fs::remove(dir / "board-err.txt");
        Board broken(dir, dir / "broken.sqlite3",
                     {"--sim", (dir / "fake-sim").string(), "--verify-seconds", "1"});
        const json v = Send(broken, real);
        EXPECT_EQ(v["state"], "refused") << v;
        EXPECT_EQ(status(broken.Client().Get("/api/top")), 200);
        if (std::string(script).find("SEGV") != std::string::npos) {
            EXPECT_THAT(broken.Log(), HasSubstr("the verifier crashed"));
        }
        fs::remove(dir / "broken.sqlite3");
    }
}

// A server that is not there, a database that is not there, and a database dropped under a
// running board: one line each, the password never in it, and uploads answered 503.
void PostgresTroubles(const fs::path& dir, const std::string& real) {
    auto start = [&](const std::string& uri) {
        return Shell(std::string(KORAVEL_BOARD) + " --listen 127.0.0.1:0 --db '" + uri + "'", dir);
    };
    const std::string server = PostgresServer();
    const std::string port = std::to_string(QuietPort());
    const auto [nobody, saidNobody] =
        start("postgresql://koravel:s3cret@127.0.0.1:" + port + "/board");
    EXPECT_EQ(nobody, 1);
    EXPECT_THAT(saidNobody,
                StartsWith("koravel-board: cannot keep the board in postgresql://koravel:***@"));
    EXPECT_THAT(saidNobody, Not(HasSubstr("s3cret")));
    EXPECT_EQ(std::count(saidNobody.begin(), saidNobody.end(), '\n'), 1) << saidNobody;
    const auto [missing, saidMissing] =
        start(server.substr(0, server.rfind('/') + 1) + "nosuchboard?password=s3cret");
    EXPECT_EQ(missing, 1);
    EXPECT_THAT(saidMissing, HasSubstr("\"nosuchboard\" does not exist"));
    EXPECT_THAT(saidMissing, Not(HasSubstr("s3cret")));

    Board board(dir, dir / "board.sqlite3");
    ASSERT_EQ(Send(board, real)["state"], "stored");
    Sql("", "DROP DATABASE " + ReadText(dir / "board.sqlite3") + " WITH (FORCE)");
    const auto gone = Post(board, real + "# again\n");
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->status, 503) << gone->body;
    EXPECT_EQ(board.Client().Get("/healthz")->status, 503);
    EXPECT_THAT(board.Log(), StartsWith("koravel-board: "));
}

// What an operator meets: a database that is a link, read-only, or deleted under the running
// board, and a temporary folder with no room.
TEST(Board, StoreTroublesAreRefusedAndSaidInOneLine) {
    const auto dir = GameDir("board_store");
    const std::string real = Recorded(dir, "random", 1, 1200);
    if (OnPostgres()) return PostgresTroubles(dir, real);
    std::ofstream(dir / "victim.txt") << "a file of someone's";
    fs::create_symlink(dir / "victim.txt", dir / "linked.sqlite3");
    Board linked(dir, dir / "linked.sqlite3");
    EXPECT_EQ(linked.port, 0);
    EXPECT_THAT(linked.said, HasSubstr("is a link"));
    EXPECT_EQ(ReadText(dir / "victim.txt"), "a file of someone's");
    Board board(dir, dir / "board.sqlite3");
    ASSERT_EQ(Send(board, real)["state"], "stored");
    fs::remove(dir / "board.sqlite3");
    const auto gone = Post(board, real + "# again\n");
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->status, 503) << gone->body;
    EXPECT_THAT(board.Log(), HasSubstr("is gone"));
    board.Kill(SIGTERM);

    // A temporary folder with no room: come back later (503), not a refusal of the game.
    const fs::path tiny = dir / "tmp";
    fs::create_directories(tiny);
    if (::mount("tmpfs", tiny.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "mounting a small tmpfs is not allowed here";
    {
        Board full(dir, dir / "full.sqlite3");
        const auto r = Post(full, real);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 503) << r->body;
        EXPECT_EQ(r->get_header_value("Retry-After"), "60");
        EXPECT_THAT(full.Log(), HasSubstr("too little free space"));
    }
    ::umount(tiny.c_str());
    // A database on a file system mounted read-only (root writes through file modes).
    const fs::path frozen = dir / "frozen";
    fs::create_directories(frozen);
    ASSERT_EQ(::mount("tmpfs", frozen.c_str(), "tmpfs", 0, "size=4m"), 0);
    { Board made(dir, frozen / "board.sqlite3"); }
    ASSERT_EQ(::mount(nullptr, frozen.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    Board readOnly(dir, frozen / "board.sqlite3");
    EXPECT_EQ(readOnly.port, 0);
    EXPECT_THAT(readOnly.said, HasSubstr("only be read"));
    ::umount(frozen.c_str());
}

// Hundreds of connections that send slowly or nothing, greedy clients from one address, and
// gzip bombs: the others are still answered, and the board's memory stays small.
TEST(Stress, RudeConnectionsAndGzipBombsCannotStarveTheOthers) {
    // 1,000 silent connections where the machine allows that many files (the board needs as
    // many again), fewer where it does not.
    const int silent = std::clamp(MoreFiles() - 600, 100, 1000);
    const auto dir = GameDir("board_rude");
    Board board(dir, dir / "board.sqlite3", {"--request-seconds", "3", "--idle-seconds", "3"});
    const std::string honest = Recorded(dir, "random", 1, 1200);
    const std::vector<int> rude = RudeCrowd(board.port, 10, 200, silent);
    ASSERT_EQ(rude.size(), size_t(200 + silent));
    auto client = board.Client();
    EXPECT_EQ(TopsAnswered(client), 100);
    EXPECT_EQ(Send(board, honest)["state"], "stored");
    // Past their deadlines every rude connection is closed by the board.
    ClosedWithin(rude, 20);
    // One address holds at most its share of connections: the rest are closed at once.
    std::vector<int> greedy;
    for (int i = 0; i < 80; ++i) greedy.push_back(Connect(board.port, "127.0.3.1"));
    // The closes are waited for on the sockets themselves.
    int open = 0, closed = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (closed < 16 && std::chrono::steady_clock::now() < end) {
        std::vector<pollfd> waiting;
        for (int fd : greedy) waiting.push_back({fd, POLLIN | POLLRDHUP, 0});
        ::poll(waiting.data(), waiting.size(), 1000);
        open = closed = 0;
        for (const pollfd& p : waiting) (p.revents ? closed : open) += 1;
    }
    for (int fd : greedy) ::close(fd);
    EXPECT_EQ(open, 64);
    EXPECT_EQ(closed, 16);

    // Eight bombs at once are the verifiers' problem; the board holds only what was sent.
    const std::string bomb = Bomb();
    std::vector<std::thread> bombers;
    std::atomic<int> finished{0};
    for (int i = 0; i < 8; ++i)
        bombers.emplace_back([&, i] {
            EXPECT_EQ(Send(board, bomb, "?game=" + std::to_string(i))["state"], "refused");
            ++finished;
        });
    long most = 0;
    while (finished < 8) {
        most = std::max(most, board.RssKb());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (auto& t : bombers) t.join();
#ifdef __SANITIZE_ADDRESS__
    const long limitKb = 1 << 20; // AddressSanitizer keeps freed memory in quarantine
#else
    const long limitKb = 100 * 1024;
#endif
    EXPECT_LT(most, limitKb) << "kB while verifying eight bombs";
    EXPECT_LT(board.RssKb(), limitKb);
}

// More uploads than the verifiers can take: the rest are told 429 before their bodies are
// read, one that asks "Expect: 100-continue" too. (That every upload answered 202 gets its
// verdict is the killed board's test.)
TEST(Board, ABusyBoardSays429BeforeItReadsTheBody) {
    const auto dir = GameDir("board_busy");
    const std::string game = Recorded(dir, "random", 1, 1200);
    std::ofstream(dir / "slow-sim") << "#!/bin/sh\nexec sleep 100\n";
    fs::permissions(dir / "slow-sim", fs::perms::owner_all);
    Board slow(dir, dir / "slow.sqlite3",
               {"--sim", (dir / "slow-sim").string(), "--verifiers", "1", "--queue", "1"});
    EXPECT_EQ(Post(slow, game)->status, 202);
    EXPECT_EQ(Post(slow, game, "?game=last")->status, 202);
    const auto busy = Post(slow, game + "# another\n");
    EXPECT_EQ(busy->status, 429);
    EXPECT_EQ(busy->get_header_value("Retry-After"), "2");
    EXPECT_THAT(RawRequest(slow.port, "POST /api/games HTTP/1.1\r\nHost: x\r\nContent-Length: "
                                      "99999\r\nExpect: 100-continue\r\n\r\n"),
                StartsWith("HTTP/1.1 429"));
}

// kill -9 twenty times while clients upload: every upload answered 202 ends stored or refused,
// exactly once, after the restarts; no verifier outlives its board; no folder is left behind.
TEST(Stress, KilledTwentyTimesUnderLoadEveryUploadEndsOnce) {
    const auto dir = GameDir("board_killed");
    std::vector<std::string> uploads;
    for (int seed = 1; seed <= 12; ++seed) {
        const std::string game = Recorded(dir, "random", seed, 1200);
        for (int copy = 0; copy < 3; ++copy) // the same game in other words, too
            uploads.push_back(game.substr(0, game.find('\n') + 1) + "# copy " +
                              std::to_string(copy) + "\n" + game.substr(game.find('\n') + 1));
    }
    const int port = QuietPort();
    ASSERT_GT(port, 0);
    // A shared store takes a killed board's jobs back when their leases run out: short ones.
    const std::vector<std::string> leases = {"--verify-seconds", "5"};
    auto board = std::make_unique<Board>(dir, dir / "board.sqlite3", leases, port);
    ASSERT_EQ(board->port, port) << board->said;
    std::atomic<int> next{0};
    std::mutex m;
    std::map<int64_t, size_t> answered; // submission -> upload
    // jthreads: a failed assertion below stops and joins them instead of aborting the run,
    // so its message is seen.
    std::vector<std::jthread> clients;
    for (int c = 0; c < 4; ++c)
        clients.emplace_back([&](std::stop_token stop) {
            for (int i; !stop.stop_requested() && (i = next++) < int(uploads.size());) {
                for (int attempt = 0; attempt < 2000 && !stop.stop_requested(); ++attempt) {
                    httplib::Client client("127.0.0.1", port);
                    client.set_connection_timeout(2);
                    const auto r =
                        client.Post("/api/games", uploads[size_t(i)], "application/octet-stream");
                    if (r && r->status == 202) {
                        std::lock_guard lock(m);
                        answered[json::parse(r->body)["id"].get<int64_t>()] = size_t(i);
                        break;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(30));
                }
            }
        });
    // The verifiers working in this test's folder, each as a pidfd that is readable once it
    // has ended.
    auto ourProcesses = [&] {
        std::vector<pollfd> ours;
        for (const auto& p : fs::directory_iterator("/proc")) {
            const std::string cmd = ReadAllOf(p.path() / "cmdline"); // it may be gone already
            if (cmd.find((dir / "tmp").string()) == std::string::npos) continue;
            const int fd =
                int(::syscall(SYS_pidfd_open, std::atoi(p.path().filename().c_str()), 0));
            if (fd >= 0) ours.push_back({fd, POLLIN, 0});
        }
        return ours;
    };
    // Waits for them to end, woken by each end.
    auto allEnded = [&](std::chrono::seconds within) {
        const auto end = std::chrono::steady_clock::now() + within;
        for (auto ours = ourProcesses(); !ours.empty(); ours = ourProcesses()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  end - std::chrono::steady_clock::now())
                                  .count();
            if (left > 0) ::poll(ours.data(), ours.size(), int(left));
            for (const pollfd& p : ours) ::close(p.fd);
            if (left <= 0) return false;
        }
        return true;
    };
    for (int kill = 0; kill < 20; ++kill) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        board->Kill(SIGKILL);
        EXPECT_TRUE(allEnded(std::chrono::seconds(5))) << "a verifier outlived its board";
        board = std::make_unique<Board>(dir, dir / "board.sqlite3", leases, port);
        ASSERT_GT(board->port, 0) << "restart " << kill << ": " << board->said;
        // One folder: the killed board's was removed at this start.
        int folders = 0;
        for (const auto& e : fs::directory_iterator(dir / "tmp")) folders += e.is_directory();
        EXPECT_EQ(folders, 1);
    }
    for (auto& t : clients) t.join();
    std::map<std::string, std::set<int64_t>> gamesOf; // identity of the upload's game -> ids
    for (const auto& [id, upload] : answered) {
        json v;
        auto client = board->Client();
        WaitOnLogs({board->dir / "board-err.txt"}, kVerdictSeconds, [&] {
            v = json::parse(client.Get("/api/submissions/" + std::to_string(id))->body);
            return v["state"] == "stored" || v["state"] == "refused";
        });
        ASSERT_TRUE(v["state"] == "stored" || v["state"] == "refused") << v;
        if (v["state"] == "stored")
            gamesOf[std::to_string(upload / 3)].insert(v["game"].get<int64_t>());
    }
    EXPECT_EQ(answered.size(), uploads.size());
    for (const auto& [game, ids] : gamesOf)
        EXPECT_EQ(ids.size(), 1u) << "game " << game << " kept twice";
    board.reset();
    EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "the board left its folder behind";
    if (OnPostgres()) return;
    EXPECT_EQ(SqliteValue(dir / "board.sqlite3", "PRAGMA integrity_check"), "ok");
}

// What an operator sees: a line per request, the board's health and its counts for Prometheus;
// and a copy of the database taken while games pour in, which a board started on it serves
// with every game stored before the copy began.
TEST(Board, AnOperatorSeesEachRequestItsHealthAndCountsAndCanBackItUp) {
    const auto dir = GameDir("board_operator");
    std::vector<std::string> games;
    // Three random players that reach a game over, then seven whose uploads are refused (no
    // game ends): writes to the database all the same.
    for (const int seed : {1, 4, 56, 2, 3, 5, 6, 7, 8, 9})
        games.push_back(Recorded(dir, "random", seed, 1200));
    Board board(dir, dir / "board.sqlite3", {"--access-log", (dir / "access.log").string()});
    ASSERT_GT(board.port, 0) << board.said;
    auto client = board.Client();
    const auto health = client.Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    EXPECT_EQ(json::parse(health->body), (json{{"ok", true}, {"queue", 0}}));
    const json first = Send(board, games[0]);
    ASSERT_EQ(first["state"], "stored") << first;
    // Not behind a proxy, a client's own word for its address is not taken.
    EXPECT_EQ(client.Get("/api/top", {{"X-Forwarded-For", "6.6.6.6"}})->status, 200);
    const auto metrics = client.Get("/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_THAT(metrics->get_header_value("Content-Type"), StartsWith("text/plain; version=0.0.4"));
    for (const char* line :
         {"koravel_submissions_total{outcome=\"stored\"} 1\n",
          "koravel_submissions_total{outcome=\"refused\"} 0\n",
          "koravel_verification_seconds_count 1\n", "koravel_queue_depth 0\n",
          "koravel_verifiers 2\n", "koravel_verifier_hosts 1\n", "koravel_open_connections "})
        EXPECT_THAT(metrics->body, HasSubstr(line)) << line << " in\n" << metrics->body;
    // Each request answered is a line: client, method, path, status, bytes, milliseconds. A
    // line is written once its answer has gone, by the thread that sent it: the last ones may
    // come a moment later, and in another order.
    const std::vector<std::string> requests = {
        "127.0.0.1 GET /healthz 200 ", "127.0.0.1 POST /api/games 202 ",
        "127.0.0.1 GET /api/top 200 ", "127.0.0.1 GET /metrics 200 "};
    std::string log;
    auto logged = [&] {
        log = ReadText(dir / "access.log");
        return std::all_of(requests.begin(), requests.end(),
                           [&](const std::string& r) { return log.find(r) != std::string::npos; });
    };
    EXPECT_TRUE(WaitOnLogs({dir / "access.log"}, 30, logged)) << log;
    EXPECT_THAT(log, Not(HasSubstr("6.6.6.6")));

    // Backed up while the others are sent.
    std::mutex said;
    std::vector<json> verdicts;
    std::jthread sender([&] {
        for (size_t i = 1; i < games.size(); ++i) {
            const json v = Send(board, games[i]);
            std::lock_guard lock(said);
            verdicts.push_back(v);
        }
    });
    // The copy begins once a few are stored, while the rest are still coming.
    auto stored = [&](int64_t id) {
        return client.Get("/api/games/" + std::to_string(id))->status == 200;
    };
    WaitOnLogs({board.dir / "board-err.txt"}, kVerdictSeconds, [&] { return stored(3); });
    std::set<int64_t> before;
    for (int64_t id = 1; stored(id); ++id) before.insert(id);
    EXPECT_GE(before.size(), 3u) << [&] {
        std::lock_guard lock(said);
        return json(verdicts).dump();
    }();
    fs::create_directories(dir / "restored");
    const auto copied = Shell(std::string(KORAVEL_BOARD) + " --db " + StoreFor(board.db) +
                                  " --backup " + (dir / "copy.sqlite3").string(),
                              dir);
    ASSERT_EQ(copied.first, 0) << copied.second;
    sender.join();
    fs::copy_file(dir / "copy.sqlite3", dir / "restored" / "board.sqlite3");
    Board restored(dir / "restored", dir / "restored" / "board.sqlite3");
    ASSERT_GT(restored.port, 0) << restored.said;
    for (const int64_t id : before)
        EXPECT_EQ(restored.Client().Get("/api/games/" + std::to_string(id))->status, 200) << id;
    // And the copy is the board's: the first game sent again is known as the same game.
    const json again = Send(restored, games[0]);
    EXPECT_EQ(again["state"], "stored") << again;
    EXPECT_EQ(again["game"], first["game"]);
}

} // namespace
