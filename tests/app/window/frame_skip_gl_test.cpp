// A frame that is not drawn leaves the window as a full redraw would draw it, and every change a
// player must see at once draws the next frame: the real table scene of the built archive with a page
// overlay over it, in a window under software GL with antialiasing.
#include "app/frame_composition.h"
#include "app/sdl_settings_window.h"
#include "app/shell_globals.h"
#include "client/gamehandler/game_handler.h"
#include "client/panels/game_settings_apply.h"
#include "core/app_status.h"
#include "core/archive.h"
#include "net/connection_handler.h"
#include "render/inline_programs.h"
#include "render/scene.h"
#include "render/scene_pass.h"
#include "render/scene_picture.h"
#include "ui/html_windows.h"
#include "ui/query_dispatcher.h"
#include "support/built_scene.h"
#include "support/gl_window.h"

#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Last: the X headers define names (None, Bool) that the test framework's headers use.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr int kW = 1024, kH = 647;

class FrameSkipGlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_NO_FATAL_FAILURE(bztest::openGlWindow({"skip", kW, kH, true, 4}, window, context));
        SDL_GL_SetSwapInterval(0);
        bztest::loadBuiltScene();
        std::filesystem::create_directories(BZ_ARTEFACT_DIR);
    }
    static void TearDownTestSuite() {
        bztest::closeGlWindow(window, context);
    }

    void SetUp() override {
        windowWidth = renderWidth = kW;
        windowHeight = renderHeight = kH;
        gh.gameSettings = GameSettings{};
        gh.initBallPositions();
        gh.setViewport(kW, kH, kW, kH, 0, 280);
        gh.setOverheadCamera();
        appState = STATE_TABLE;
        in.appState = STATE_TABLE;
        in.startMatchHidden = true;
        page = bzweb::RefPtr<HtmlRenderHandler>(
            new HtmlRenderHandler(kW, kH, 280, htmlWindowInfo(HtmlWindow::BottomBox).layout));
        paintPage(0x80204060);
        composer.watchPicture(
            [this] {
                const ScenePicture scene = scenePicture(gh);
                return PictureState{scene.animating, scene.key};
            },
            [this](const OverlayPlan&) {
                const OverlayPicture o = overlayPicture({page.get()});
                return PictureState{o.newPixels, o.key};
            });
    }

    void paintPage(uint32_t bgra) {
        const OverlayRect r = page->rect();
        std::vector<uint32_t> pixels(size_t(r.width) * r.height, bgra);
        page->OnPaint(nullptr, bzweb::PET_VIEW, {}, pixels.data(), r.width, r.height);
    }
    // A frame as the loop runs it: swapped when drawn.
    bool frame(bool mustDraw = false) {
        gh.now += 1.0 / 30;
        const bool drew = composer.compose(gh, in, mustDraw);
        if (drew) SDL_GL_SwapWindow(window);
        return drew;
    }
    // What the window shows on the display, as RGB rows from the top.
    static std::vector<unsigned char> shown() {
        glFinish();
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
        XSync(info.info.x11.display, False);
        XImage* image = XGetImage(info.info.x11.display, info.info.x11.window, 0, 0, kW, kH, AllPlanes, ZPixmap);
        if (image == nullptr) return {};
        std::vector<unsigned char> rgb;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                rgb.push_back((p >> 16) & 0xff);
                rgb.push_back((p >> 8) & 0xff);
                rgb.push_back(p & 0xff);
            }
        }
        XDestroyImage(image);
        return rgb;
    }
    static void save(const std::vector<unsigned char>& rgb, const char* name) {
        stbi_write_png((std::string(BZ_ARTEFACT_DIR) + "/" + name).c_str(), kW, kH, 3, rgb.data(), kW * 3);
    }
    // The window shows what a full draw of the same state shows. Only where a translucent page lies
    // over an antialiased edge may a channel differ by one: a full draw blends the page over each
    // sample and then resolves, the kept scene is already resolved when the page is blended over it
    // (each rounds on its own).
    static void expectAsFullDraw(const std::vector<unsigned char>& kept, const std::vector<unsigned char>& full,
                                 const std::string& what) {
        ASSERT_EQ(kept.size(), size_t(kW) * kH * 3) << "no picture of the window";
        ASSERT_EQ(full.size(), kept.size()) << "no picture of the window";
        int differing = 0, most = 0;
        for (size_t i = 0; i < kept.size(); ++i) {
            const int d = std::abs(int(kept[i]) - int(full[i]));
            differing += d != 0 ? 1 : 0;
            most = std::max(most, d);
        }
        EXPECT_LE(most, 1) << what << ": " << differing << " channel values differ";
        EXPECT_LE(differing, int(kept.size() / 100)) << what;  // the edges only
        if (most > 1 || differing > int(kept.size() / 100)) {
            std::string name = what;
            for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
            save(kept, ("kept_" + name + ".png").c_str());
            save(full, ("full_" + name + ".png").c_str());
        }
        std::printf("%s: %d channel values differ, by at most %d\n", what.c_str(), differing, most);
    }

    static inline SDL_Window* window = nullptr;
    static inline SDL_GLContext context = nullptr;
    GameHandler& gh = getGameHandler();
    OverlayInputs in;
    bzweb::RefPtr<HtmlRenderHandler> page;
    std::vector<HtmlWindow> repaints;
    int scenes = 0;
    FrameComposer composer{[this] {
                               ++scenes;
                               renderScene(gh);
                           }, [this](const OverlayPlan&) { page->render(); },
                           [this](HtmlWindow window) { repaints.push_back(window); }};
};

// An idle window is still asked for a whole repaint every 67th frame, kept frames counted: the way
// back from a paint the engine lost.
TEST_F(FrameSkipGlTest, KeptFramesCountTowardsTheWholeRepaint) {
    ASSERT_TRUE(frame(true));
    int kept = 0;
    for (int i = 1; i < 66; ++i) kept += frame() ? 0 : 1;
    EXPECT_EQ(kept, 65);
    EXPECT_TRUE(repaints.empty());
    EXPECT_FALSE(frame());
    // The plan of the table state without its StartMatch page.
    EXPECT_EQ(repaints, (std::vector<HtmlWindow>{HtmlWindow::BottomBox, HtmlWindow::TopBox}));
}

TEST_F(FrameSkipGlTest, AFrameNotDrawnLeavesTheWindowAsAFullRedrawDrawsIt) {
    ASSERT_TRUE(frame(true));
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(frame()) << "pass " << i;
    const std::vector<unsigned char> kept = shown();
    ASSERT_EQ(kept.size(), size_t(kW) * kH * 3) << "no picture of the window";
    save(kept, "frame_kept.png");
    ASSERT_TRUE(frame(true));  // the full redraw, swapped
    const std::vector<unsigned char> redrawn = shown();
    save(redrawn, "frame_redrawn.png");
    EXPECT_TRUE(kept == redrawn) << "the window kept another picture than a full redraw draws";
}

// A page repaint over a scene at rest draws the kept scene, in every scaling mode: the window shows
// what a full draw of the same state shows.
TEST_F(FrameSkipGlTest, APageRepaintOverTheKeptSceneShowsWhatAFullDrawShows) {
    // A page over the whole window, the table's edges included.
    page = bzweb::RefPtr<HtmlRenderHandler>(new HtmlRenderHandler(kW, kH, 280, {1, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
    for (const int mode : {0, 1, 2}) {
        gh.gameSettings.scalingMode = mode;
        paintPage(0x80204060);
        ASSERT_TRUE(frame(true));
        ASSERT_FALSE(frame());
        const int before = scenes;
        paintPage(0xa0c08020);
        ASSERT_TRUE(frame());
        EXPECT_EQ(scenes, before) << "the scene was drawn again, mode " << mode;
        const std::vector<unsigned char> kept = shown();
        ASSERT_EQ(kept.size(), size_t(kW) * kH * 3) << "no picture of the window";
        ASSERT_TRUE(frame(true));
        EXPECT_EQ(scenes, before + 1);
        expectAsFullDraw(kept, shown(), "scene mode " + std::to_string(mode));
    }
}

TEST_F(FrameSkipGlTest, EveryChangeAPlayerSeesDrawsTheNextFrame) {
    struct Change {
        const char* what;
        std::function<void()> make, undo;
    };
    const Change changes[] = {
        {"a page repaint", [this] { paintPage(0xff00ff00); }, [this] { paintPage(0x80204060); }},
        {"a stroke's ball rolling", [this] { gh.table.balls[0].vx = 500; }, [this] { gh.table.balls[0].vx = 0; }},
        {"a ball placed", [this] { gh.table.balls[0].x += 40; }, [this] { gh.table.balls[0].x -= 40; }},
        {"the opponent's live aim", [this] { gh.remoteAimAnimating = true; }, [this] { gh.remoteAimAnimating = false; }},
        {"the camera", [this] { gh.camera.position[1] += 300; }, [this] { gh.camera.position[1] -= 300; }},
        {"a dialog due", [this] { gh.peoplePanel = {true, gh.now}; }, [this] { gh.peoplePanel = {}; }},
        {"the window's size", [] { windowHeight -= 1; }, [] { windowHeight += 1; }},
    };
    for (const Change& c : changes) {
        ASSERT_TRUE(frame(true));
        ASSERT_FALSE(frame()) << "settled before " << c.what;
        c.make();
        EXPECT_TRUE(frame()) << c.what;
        c.undo();
    }
}

// The messages, requests and settings of the own table, written as the server and the pages send them.
Message info(int code, int valueA = 0, const std::string& textA = "", int valueB = 0) {
    return Message::initInfo(0, code, valueA, valueB, textA, "");
}
Message powers(int on) {
    std::string flags(kArezorCount, '0');
    if (on >= 0) flags[on] = '1';
    return info(48, 0, flags);
}
Message tableList(std::vector<TableListEntry> tables) {
    Message m(MessageId::TABLE_LIST_INFO, 0);
    m.tables = std::move(tables);
    return m;
}
Message userList(uint16_t ownType) {
    Message m(MessageId::USER_LIST_INFO, 0);
    m.users = {{"Bob", 0, 1500, 3, 0}, {"Alice", ownType, 1400, 7, 0}};
    return m;
}
Message tableEvent(TableEvent event, uint32_t iid = 0) {
    Message m(MessageId::TABLE_EVENT, iid);
    m.events.push_back(std::move(event));
    return m;
}
Message ballPlaced(int ball, double x, double z) {
    TableEvent e(TableEventType::BALL_PLACED);
    e.ball = ball;
    e.ballValues[0] = x;
    e.ballValues[1] = z;
    return tableEvent(e);
}
Message ballRemoved(int ball) {
    TableEvent e(TableEventType::BALL_REMOVED);
    e.ball = ball;
    return tableEvent(e);
}
// The status of a frame in play with the balls where they are, the blue moved along the table.
Message status(const GameHandler& gh, int playerOn, double blueX) {
    TableEvent e(TableEventType::GAME_STATUS);
    GameStatus& s = e.status();
    s.gameState = 1;
    s.playerOn = playerOn;
    s.frameWonBy = s.matchWonBy = -1;
    s.frameDuration = 60000;
    for (int i = 0; i < kBallCount; ++i) {
        const Ball& b = gh.table.balls[i];
        e.balls()[i] = {b.onTable, -1, 0, b.x, b.y, b.z, {1, 0, 0, 0}};
    }
    e.balls()[BALL_BLUE].x = blueX;
    return tableEvent(e, static_cast<uint32_t>(gh.lastStatusSequence + 1));
}
// A replay of two shots, each moving the pink.
Message replay() {
    const std::string st = " { 0 60 1 -1 -1 0 0 0 0 0 0 0 1 2 3 4 5 6 7 8 9 10 0 0 0 0 0 0 -1 1 -1 0 0 0 0 0 0 0 0 0 -1 -1 } ";
    const std::string text = "v 1 t 2 s p Ann Bob i 2023-01-05 20:00 x 7 1 3 60 0 0 0 b 0 0 -1000 0 1 0 0 0 b 6 0 0 0" +
                             st + "T 1000 s 0 90 100 0 0 0 b 6 0 -500 200" + st +
                             "T 2000 s 0 90 100 0 0 0 b 6 0 600 -300" + st;
    Message m = info(65, 2, text, 3);
    m.intList = {0, 1, 1, 1, 1, 1};
    return m;
}
void pageRequest(const std::string& json) { dispatchHtmlQuery(json, getHtmlRequests()); }

// Every input of the table scene changed the way the program changes it (a server message, the
// settings' apply, a page request, a key), then a page repaint: the window shows what a full draw of
// that state shows, in every scaling mode. The messages that touch the pages alone keep the scene's
// picture: a busy lobby does not redraw it. Any other message or request draws the scene again, even
// one that changes nothing the digest holds: the digest cannot list every input the scene may read.
TEST_F(FrameSkipGlTest, EveryInputOfTheSceneShowsInTheFrameOfAPageRepaint) {
    // A page over the whole window, the table's edges included.
    page = bzweb::RefPtr<HtmlRenderHandler>(new HtmlRenderHandler(kW, kH, 280, {1, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
    ConnectionHandler connection;
    connection.userName = "Alice";
    connectionHandler = &connection;
    SdlSettingsWindow settingsWindowOfTheScene;
    SettingsWindow* previousSettingsWindow = setSettingsWindow(&settingsWindowOfTheScene);
    // Alice looks on at table 3 while Bob and Carol play a frame.
    TableListEntry own;
    own.tableId = 3;
    own.tableName = "Table 3";
    own.tableType = 1;
    own.gameType = 1;
    own.player1 = "Bob";
    own.player2 = "Carol";
    own.viewers = {"Alice"};
    TableListEntry other = own;
    other.tableId = 4;
    other.viewers = {"Dan"};
    const auto atTheTable = [&] {
        gh.leaveTable();
        appState = STATE_TABLE;
        gh.processMessage(tableList({own}));
        gh.processMessage(userList(0));
        gh.processMessage(status(gh, 1, gh.table.balls[BALL_BLUE].x));
        gh.setOverheadCamera();
    };
    const auto ownWith = [&own](int tableType, int arena) {
        TableListEntry e = own;
        e.tableType = tableType;
        e.arena = arena;
        return e;
    };

    struct Input {
        std::string what;
        std::function<void()> change, undo;
        bool pagesAlone = false;  // the scene's picture is kept
        bool shows = false;       // the change shows on a table at rest
        std::function<void()> before = {};
    };
    std::vector<Input> inputs;
    for (int power = 0; power < kArezorCount; ++power) {
        inputs.push_back({"power " + std::to_string(power), [this, power] { gh.processMessage(powers(power)); },
                          [this] { gh.processMessage(powers(-1)); }, false, power == 5});
    }
    // The own user type that sets every power aside.
    inputs.push_back({"the own user's type", [this] { gh.processMessage(userList(0x40)); },
                      [this] {
                          gh.processMessage(userList(0));
                          gh.processMessage(powers(-1));
                      },
                      false, true,
                      [this] { gh.processMessage(powers(5)); }});
    GameSettings settingsBefore;
    for (const GameSettingsKey& key : kGameSettingsKeys) {
        const std::string name = key.key;
        inputs.push_back({"setting " + name,
                          [&, key] {
                              settingsBefore = gh.gameSettings;
                              GameSettings s = settingsBefore;
                              if (key.field == nullptr) {
                                  s.fps = s.fps == 30.0f ? 60.0f : 30.0f;
                              } else {
                                  s.*key.field = s.*key.field == 0 ? 1 : 0;
                              }
                              gh.saveGameSettings(s);
                          },
                          [&] { gh.saveGameSettings(settingsBefore); }, false,
                          name == "lightSources" || name == "cueBallDesign"});
    }
    // F2 from the overhead view turns it round.
    inputs.push_back({"the camera", [this] { gh.keyDown(SDLK_F2, 0, 0); }, [this] { gh.setOverheadCamera(); }, false, true,
                      [this] {
                          gh.cameraPreset = GameHandler::PRESET_OVERHEAD;
                          gh.lastPresetKeyTime = gh.now - 100;
                      }});
    inputs.push_back({"a ball placed", [this] { gh.processMessage(ballPlaced(BALL_PINK, -900, 300)); },
                      atTheTable, false, true});
    inputs.push_back({"a ball removed", [this] { gh.processMessage(ballRemoved(BALL_BLACK)); }, atTheTable, false, true});
    inputs.push_back({"the status", [this] { gh.processMessage(status(gh, 0, 800)); }, atTheTable, false, true});
    inputs.push_back({"the seats", [this] { gh.processMessage([] {
                          Message m(MessageId::PLAY_TABLE_INFO, 0);
                          m.tableId = 3;
                          m.player1 = "Carol";
                          m.player2 = "Alice";
                          return m;
                      }()); },
                      atTheTable});
    inputs.push_back({"the table's type", [&] { gh.processMessage(tableList({ownWith(2, 0)})); }, atTheTable, false, true});
    inputs.push_back({"the table's arena", [&] { gh.processMessage(tableList({ownWith(1, 1)})); }, atTheTable});
    inputs.push_back({"a tutorial mark", [this] { gh.processMessage(info(16, 6)); },
                      [this] {
                          gh.processMessage(info(20));
                          gh.bioTutPanel = {};
                      },
                      false, true});
    inputs.push_back({"the cue", [this] { gh.processMessage(info(52, 7, "Carol")); },
                      [this] { gh.processMessage(info(52, 0, "Carol")); }});
    inputs.push_back({"the replay's position", [] { pageRequest(R"({"requestName":"buttonPress","buttonInfo":"replay-next"})"); },
                      [&] {
                          gh.processMessage(info(67, 0));
                          atTheTable();
                      },
                      false, true,
                      [this] {
                          gh.processMessage(replay());
                          pageRequest(R"({"requestName":"buttonPress","buttonInfo":"replay-play-pause"})");
                      }});
    // A message not known to touch the pages alone, and a page request, that change nothing the
    // digest holds: the scene is drawn again all the same, as for an input the digest does not list.
    inputs.push_back({"the Kred Box's figures",
                      [this] { gh.processMessage(info(36, 100, "", 90)); }, nullptr});
    inputs.push_back({"the chat bar's text emptied", [] { pageRequest(R"({"requestName":"bottomBoxChatTextIsEmpty","isEmpty":true})"); },
                      nullptr});
    // What a busy lobby sends all the time.
    inputs.push_back({"a chat line", [this] {
                          gh.processMessage(Message::initChat(0, 1, ChatClass::CHAT, 0, "Bob", 3, "hello", "", "", "", ""));
                      }, nullptr, true});
    inputs.push_back({"a chat line deleted", [this] { gh.processMessage(info(2, 0, "12")); }, nullptr, true});
    inputs.push_back({"the lobbies", [this] { gh.processMessage(info(89)); }, nullptr, true});
    inputs.push_back({"who is where", [this] {
                          Message m = info(86);
                          m.textList = {"Dan", "0", "0", "5", "0", "0", "0", "0", "0", "0", "Lounge", "4", "viewer", "0", "@END@"};
                          gh.processMessage(m);
                      }, nullptr, true});
    inputs.push_back({"the friends online", [this] {
                          Message m = info(88);
                          m.textList = {"Dan", "1"};
                          gh.processMessage(m);
                      }, nullptr, true});
    inputs.push_back({"a logout", [this] { gh.processMessage(info(3, 0, "Dan")); }, nullptr, true});
    inputs.push_back({"the heartbeat", [this] { gh.processMessage(info(24, 5)); }, nullptr, true});
    inputs.push_back({"the user list, the own record as it was", [this] { gh.processMessage(userList(0)); }, nullptr, true});
    // The own table's record again, once more after other messages, and then as it was.
    inputs.push_back({"the table list, the own table as it was", [&] { gh.processMessage(tableList({own, other})); },
                      nullptr, true, false, [&] {
                          atTheTable();
                          gh.processMessage(tableList({own}));
                      }});

    // Every input in the first scaling mode, those that show in each.
    for (const int mode : {0, 1, 2}) {
        gh.gameSettings.scalingMode = mode;
        paintPage(0x80204060);
        atTheTable();
        for (const Input& input : inputs) {
            if (mode != 0 && !input.shows) continue;
            const std::string what = input.what + ", mode " + std::to_string(mode);
            if (input.before) input.before();
            ASSERT_TRUE(frame(true));
            ASSERT_FALSE(frame()) << "settled before " << what;
            const std::vector<unsigned char> before = input.shows ? shown() : std::vector<unsigned char>{};
            const int scenesBefore = scenes;
            input.change();
            // The same pixels painted again: what changes on the window is the scene's alone.
            paintPage(0x80204060);
            ASSERT_TRUE(frame()) << what;
            EXPECT_EQ(scenes == scenesBefore, input.pagesAlone) << what << (input.pagesAlone ? " drew" : " kept") << " the scene";
            const std::vector<unsigned char> kept = shown();
            ASSERT_TRUE(frame(true));
            const std::vector<unsigned char> full = shown();
            expectAsFullDraw(kept, full, what);
            // A change that does not show would test nothing.
            EXPECT_TRUE(!input.shows || before != full) << what << " does not show";
            if (input.undo) input.undo();
        }
    }
    gh.leaveTable();
    gh.saveGameSettings(GameSettings{});
    SDL_GL_SetSwapInterval(0);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);  // the settings' size announcements
    setSettingsWindow(previousSettingsWindow);
    connectionHandler = nullptr;
}

}  // namespace
