// The rider's description online, changed the way a player changes it:
// through the Bike Setup screen's keys while racing on the test race
// server. The server must hear nothing while the screen is open and one
// reliable description when it closes.
#include "served_fixture.h"

#include "frontend/menu.h"
#include "frontend/menu_bike_setup.h"
#include "frontend/setup.h"
#include "net/net_protocol.h"
#include "state/game_state.h"
#include "state/setup_records.h"

#include <cstring>
#include <string>
#include <vector>

using namespace netfix;

namespace {

// Distinct codes for the menu keys, above the typed characters.
enum { UP = 1000, DOWN, LEFT, RIGHT, ENTER };

std::vector<bytes> descriptors_of(const std::vector<bytes> &all) {
  std::vector<bytes> out;
  for (const bytes &d : all)
    if (d.size() > 13 && d[0] == 17 && d[13] == NET_MSG_DESCRIPTOR)
      out.push_back(d);
  return out;
}

class setup_online : public served_race {
 protected:
  char saved_name[SETUP_NAME_CAPACITY + 1];
  void SetUp() override {
    served_race::SetUp();
    setup_records_init();
    ASSERT_TRUE(widget_choice_select(&setup_bike, "yz250f(2017)"));
    strcpy(saved_name, setup_name.buffer);
    widget_text_set(&setup_name, "Me");
    memset(menu_keys, 0, sizeof menu_keys);
    menu_keys[MENU_KEY_UP] = UP;
    menu_keys[MENU_KEY_DOWN] = DOWN;
    menu_keys[MENU_KEY_LEFT] = LEFT;
    menu_keys[MENU_KEY_RIGHT] = RIGHT;
    menu_keys[MENU_KEY_ENTER] = ENTER;
    client_info_pending = 0;
  }
  void TearDown() override {
    widget_text_set(&setup_name, saved_name);
    menu_screen = -1;
    menu_selection = 0;
    memset(menu_keys, 0, sizeof menu_keys);
    client_info_pending = 0;
    served_race::TearDown();
  }
  // One press, as the frame loop hands it over: a new frame unblocks keys.
  void press(uint32_t code) {
    menu_input_blocked = 0;
    menu_key(code);
  }
};

TEST_F(setup_online, ANameTypedOnBikeSetupIsSentOnceWhenTheScreenCloses) {
  begin();
  started("2", digest);
  deliver_and_step("timing 7 1000 0");
  ASSERT_EQ(connection_state, NET_STATE_RACING);
  synced();

  // Main menu, "Bike Setup", down to "Name", end of the text, two letters.
  menu_screen = MENU_SCREEN_MAIN;
  menu_selection = 5;
  press(ENTER);
  ASSERT_EQ(menu_screen, MENU_SCREEN_BIKE_SETUP);
  menu_selection = 0;
  for (int i = 0; i < 4; i++)
    press(DOWN);
  ASSERT_EQ(menu_selection, 4);
  for (int i = 0; i < 4; i++)
    press(RIGHT);
  press('x');
  step();
  press('y');
  EXPECT_STREQ(setup_name.buffer, "Mexy");
  EXPECT_EQ(client_info_pending, 1);
  steps(200);  // longer than a reliable resend
  EXPECT_TRUE(descriptors_of(synced()).empty()) << "nothing while the screen is open";
  EXPECT_EQ(client_info_pending, 1);

  // Up to "Back to Main Menu" and out.
  for (int i = 0; i < 4; i++)
    press(UP);
  press(ENTER);
  ASSERT_EQ(menu_screen, MENU_SCREEN_MAIN);
  steps(2);
  std::vector<bytes> sent = descriptors_of(synced());
  ASSERT_EQ(sent.size(), 1u);
  std::string payload(sent[0].begin() + 14, sent[0].end());
  EXPECT_EQ(payload.substr(payload.rfind('\n') + 1), "Mexy");
  char descriptor[NET_DESCRIPTOR_CHANGE_ROOM];
  rider_descriptor_format(descriptor, sizeof descriptor);
  EXPECT_EQ(payload, descriptor);
  EXPECT_EQ(client_info_pending, 0);
  // The server's acknowledgement stops the resends: still one.
  steps(400);
  EXPECT_TRUE(descriptors_of(synced()).empty());
}

}  // namespace
