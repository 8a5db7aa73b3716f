/*
 * Drives the static Input state through a stepped player: events are queued first and take effect
 * when a frame runs. Touch, mouse, key and text queries then describe that frame, so the order of
 * Queue, Frame and the checks matters. The last test covers the replay text format, where one JSON
 * object per line becomes an InputEvent and can be written back.
 */
#include <gtest/gtest.h>

#include "engine/base/Exceptions.h"
#include "engine/input/Input.h"
#include "engine/input/InputReplay.h"
#include "support/SteppedPlayer.h"

using namespace Engine;
using Kind = InputEvent::Kind;

namespace {

// Fills only the fields that pointer events use, so key and text events are built by hand. Tests
// that leave frame at 0 see the event in the next frame they run.
InputEvent Ev(Kind kind, int id, float x, float y, std::int64_t frame = 0) {
    InputEvent e;
    e.kind = kind;
    e.id = id;
    e.position = {x, y};
    e.frame = frame;
    return e;
}

}  // namespace

TEST(InputTest, TouchPhasesFollowTheFingerFrameByFrame) {
    CorvaneTest::SteppedPlayer player;
    // frame 2: down; 3: moved; 4: still; 5: lifted; 6: gone. Frames are 0.1 s apart.
    Input::Queue(Ev(Kind::TouchDown, 7, 10, 20, 2));
    Input::Queue(Ev(Kind::TouchMove, 7, 15, 18, 3));
    Input::Queue(Ev(Kind::TouchUp, 7, 15, 18, 5));
    struct Expect {
        int count;
        TouchPhase phase;
        Vector2 position, delta;
        float deltaTime;
    };
    // One row per frame, starting with frame 1, before the finger lands. The move from (10, 20) to
    // (15, 18) gives the delta (5, -2). deltaTime runs from the last change of the touch: frame 4
    // is 0.1 s after the move in frame 3, and frame 5 is 0.2 s after it.
    const Expect frames[] = {
        {0, {}, {}, {}, 0},
        {1, TouchPhase::Began, {10, 20}, {0, 0}, 0},
        {1, TouchPhase::Moved, {15, 18}, {5, -2}, 0.1f},
        {1, TouchPhase::Stationary, {15, 18}, {0, 0}, 0.1f},
        {1, TouchPhase::Ended, {15, 18}, {0, 0}, 0.2f},
        {0, {}, {}, {}, 0},
    };
    for (const Expect& e : frames) {
        player.Frame(0.1);
        SCOPED_TRACE("frame " + std::to_string(player->time().frameCount));
        ASSERT_EQ(Input::touchCount(), e.count);
        // Without a touch there is nothing to read, and GetTouch(0) would throw, as the end of the
        // test shows.
        if (e.count == 0) continue;
        const Touch t = Input::GetTouch(0);
        EXPECT_EQ(t.fingerId, 7);
        EXPECT_EQ(t.phase, e.phase);
        EXPECT_EQ(t.position, e.position);
        // rawPosition keeps the point where the finger first went down, even after it has moved.
        EXPECT_EQ(t.rawPosition, Vector2(10, 20));
        EXPECT_EQ(t.deltaPosition, e.delta);
        EXPECT_NEAR(t.deltaTime, e.deltaTime, 1e-4f);
    }
    EXPECT_THROW(Input::GetTouch(0), IndexOutOfRangeException);
}

// Down and up of finger 1 arrive in the same frame, yet the touch must report Began for one frame
// and Ended in the next, so that code polling once per frame sees both. It disappears in the third
// frame, leaving finger 2.
TEST(InputTest, ATapWithinOneFrameBeginsThenEndsAndFingersAreSeparate) {
    CorvaneTest::SteppedPlayer player;
    Input::Queue(Ev(Kind::TouchDown, 1, 5, 5));
    Input::Queue(Ev(Kind::TouchUp, 1, 6, 5));
    Input::Queue(Ev(Kind::TouchDown, 2, 50, 50));
    player.Frame();
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    // The argument of GetTouch is a position in the current list, not a finger id: index 1 holds
    // finger 2.
    EXPECT_EQ(Input::GetTouch(1).fingerId, 2);
    player.Frame();
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Stationary);
    player.Frame();
    EXPECT_EQ(Input::touchCount(), 1);

    // With multi-touch off a second finger is not seen.
    Input::set_multiTouchEnabled(false);
    Input::Queue(Ev(Kind::TouchDown, 3, 1, 1));
    player.Frame();
    EXPECT_EQ(Input::touchCount(), 1);
}

TEST(InputTest, MouseButtonsKeysTextAndTheMouseAsAFinger) {
    CorvaneTest::SteppedPlayer player;
    Input::Queue(Ev(Kind::MouseDown, 0, 100, 50));
    InputEvent key;
    key.kind = Kind::KeyDown;
    key.key = KeyCode::Space;
    Input::Queue(key);
    InputEvent text;
    text.kind = Kind::Text;
    text.text = "hé";
    Input::Queue(text);
    player.Frame();
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButton(0));
    // A mouse button can also be queried as a key code.
    EXPECT_TRUE(Input::GetKey(KeyCode::Mouse0));
    EXPECT_EQ(Input::mousePosition(), Vector3(100, 50, 0));
    EXPECT_TRUE(Input::GetKeyDown("space"));
    EXPECT_TRUE(Input::anyKeyDown());
    EXPECT_EQ(Input::inputString(), "hé");
    ASSERT_EQ(Input::touchCount(), 1);  // the mouse stands in for finger 0
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);

    Input::Queue(Ev(Kind::MouseMove, 0, 110, 50));
    player.Frame();
    EXPECT_FALSE(Input::GetMouseButtonDown(0));
    // A held key keeps GetKey true, while GetKeyDown is true only in the frame of the press. Typed
    // text likewise lasts one frame.
    EXPECT_TRUE(Input::GetKey(KeyCode::Space));
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Space));
    EXPECT_EQ(Input::inputString(), "");
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(10, 0));

    // The same event object is queued again with only its kind changed, so it still names Space.
    key.kind = Kind::KeyUp;
    Input::Queue(key);
    Input::Queue(Ev(Kind::MouseUp, 0, 110, 50));
    player.Frame();
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Space));
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_THROW(Input::GetKey("no such key"), ArgumentException);
    // Valid buttons are 0 to 2, so 3 is the first one rejected.
    EXPECT_THROW(Input::GetMouseButton(3), ArgumentException);

    // A new runtime starts without the old one's input.
    player.Shutdown();
    CorvaneTest::SteppedPlayer next;
    next.Frame();
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_FALSE(Input::anyKey());
}

TEST(InputReplayTest, FilesRoundTripAndBadLinesNameTheirLine) {
    const std::string text =
        "# a tap and a key\n"
        "{\"frame\": 3, \"type\": \"touch-down\", \"id\": 0, \"x\": 10, \"y\": 20}\n"
        "\n"
        "{\"frame\": 4, \"type\": \"touch-up\", \"id\": 0, \"x\": 10, \"y\": 20}\n"
        "{\"frame\": 5, \"type\": \"key-down\", \"key\": \"F5\"}\n"
        "{\"frame\": 6, \"type\": \"text\", \"text\": \"ok\"}\n"
        "{\"frame\": 7, \"type\": \"scroll\", \"dx\": 0, \"dy\": -1}\n";
    const auto events = ParseInputEvents(text);
    // Seven lines give five events, because the comment and the blank line are skipped. Index 2 is
    // therefore the key event from the fifth line.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].frame, 3);
    EXPECT_EQ(events[0].position, Vector2(10, 20));
    EXPECT_EQ(events[2].key, KeyCode::F5);
    // Writes the events back out and parses them again, so the writer and the parser must agree on
    // every field compared below.
    std::string again;
    for (const auto& e : events) again += InputEventToJson(e) + "\n";
    const auto back = ParseInputEvents(again);
    ASSERT_EQ(back.size(), events.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].kind, events[i].kind);
        EXPECT_EQ(back[i].frame, events[i].frame);
        EXPECT_EQ(back[i].position, events[i].position);
        EXPECT_EQ(back[i].key, events[i].key);
        EXPECT_EQ(back[i].text, events[i].text);
        EXPECT_EQ(back[i].scroll, events[i].scroll);
    }
    const std::pair<const char*, const char*> bad[] = {
        {"{\"type\": \"text\", \"text\": \"x\"}", "input line 1: \"frame\" must be a whole number from 1"},
        {"{\"frame\": 0, \"type\": \"text\", \"text\": \"x\"}", "input line 1: \"frame\" must be"},
        {"{\"frame\": 1, \"type\": \"jump\"}", "input line 1: unknown type \"jump\""},
        {"{\"frame\": 1, \"type\": \"key-down\", \"key\": \"hyper\"}", "input line 1: unknown key \"hyper\""},
        {"{\"frame\": 1, \"type\": \"mouse-down\", \"id\": 4}", "input line 1: a mouse button is 0, 1 or 2"},
        {"{\"frame\": 1, \"type\": \"touch-down\", \"x\": \"left\"}", "input line 1: \"x\" is not a number"},
        {"\n{\"frame\": 1,", "input line 2: "},
    };
    for (const auto& [line, message] : bad) {
        SCOPED_TRACE(line);
        try {
            ParseInputEvents(line);
            ADD_FAILURE() << "accepted";
        } catch (const FormatException& e) {
            // rfind with position 0 matches only at the very start, which makes this a prefix test
            // and lets the table leave out the ends of messages.
            EXPECT_EQ(std::string(e.what()).rfind(message, 0), 0u) << e.what();
        }
    }
}
