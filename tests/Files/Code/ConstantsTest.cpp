// Tests of the constant table: built-in families, the two flags, lookups and named constants.
#include "TestSupport.h"

#include "Files/Code/Code_Common.h"
#include "Files/Code/Code_Constants.h"
#include "Files/Support/Support_Various.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> s_messages;

void CaptureMessage(const char*, const char* text) { s_messages.emplace_back(text); }

int32_t s_assetIndex = -1;
std::string s_assetName;

int32_t FakeAssetLookup(const char* name) { return s_assetName == name ? s_assetIndex : -1; }

// The constant table is process-wide: each test starts from an empty table and the fixture
// puts back the numbers that were there before.
class ConstantsTest : public testsupport::RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        for (int32_t i = 0; i < Constant_Count(); ++i) {
            const RValue* v = Constant_GetValue(i);
            m_saved.push_back({Constant_GetName(i), v->Kind() == VALUE_REAL ? v->real : 0.0});
        }
        FreeConstants();
        s_messages.clear();
        SetMessageBoxHook(&CaptureMessage);
    }

    void TearDown() override
    {
        SetMessageBoxHook(nullptr);
        g_ConstantAssetLookup = m_savedLookup;
        FreeConstants();
        for (const auto& [name, value] : m_saved) AddRealConstant(name.c_str(), value);
        RuntimeTest::TearDown();
    }

    // The value of a name, or nothing when the table lacks it.
    static bool Lookup(const char* name, double* value)
    {
        RValue out;
        bool found = FindConstant(name, &out);
        *value = out.Kind() == VALUE_REAL ? out.real : -999;
        FreeValue(&out);
        return found;
    }

    static int32_t Occurrences(const char* name)
    {
        int32_t n = 0;
        for (int32_t i = 0; i < Constant_Count(); ++i) n += strcmp(Constant_GetName(i), name) == 0;
        return n;
    }

    std::vector<std::pair<std::string, double>> m_saved;
    ConstantAssetLookup m_savedLookup = g_ConstantAssetLookup;
};

// ---------------------------------------------------------------------------
// Built-in constants

// At least one name of every family, with the values that differ from a plain run.
TEST_F(ConstantsTest, SpotValuesOfEveryFamily)
{
    InitBuiltinConstants(true, false);
    struct Case {
        const char* name;
        double value;
    };
    const Case cases[] = {
        {"self", -1}, {"other", -2}, {"all", -3}, {"noone", -4}, {"global", -5}, {"local", -7}, {"true", 1},
        {"false", 0}, {"pi", 3.1415927410125732},
        {"pr_pointlist", 1}, {"pr_trianglefan", 6},
        {"c_aqua", 16776960}, {"c_red", 255}, {"c_silver", 12632256}, {"c_orange", 4235519}, {"c_black", 0},
        {"bm_subtract", 3}, {"bm_zero", 1}, {"bm_src_colour", 3}, {"bm_inv_src_colour", 4}, {"bm_dest_color", 9},
        {"bm_dest_colour", 9}, {"bm_inv_dest_colour", 10}, {"bm_src_alpha_sat", 11},
        {"tf_anisotropic", 2}, {"mip_markedonly", 2},
        {"audio_falloff_exponent_distance_clamped", 6}, {"audio_new_system", 1}, {"audio_3d", 2},
        {"fa_center", 1}, {"fa_bottom", 2},
        {"mb_any", -1}, {"mb_none", 0}, {"mb_middle", 3},
        {"vk_return", 13}, {"vk_printscreen", 44}, {"vk_f1", 112}, {"vk_f10", 121}, {"vk_f11", 128},
        {"vk_f12", 129}, {"vk_numpad9", 105}, {"vk_multiply", 106}, {"vk_lalt", 164}, {"vk_ralt", 165},
        {"gp_face1", 32769}, {"gp_padr", 32784}, {"gp_axisrv", 32788},
        {"ev_clean_up", 12}, {"ev_step", 3}, {"ev_other", 7}, {"ev_pre_create", 14}, {"ev_global_release", 13},
        {"ev_joystick1_down", 19}, {"ev_joystick1_button8", 28}, {"ev_joystick2_button1", 36},
        {"ev_global_middle_release", 58}, {"ev_mouse_wheel_down", 61}, {"ev_user15", 25}, {"ev_close_button", 30},
        {"ev_outside_view7", 47}, {"ev_boundary_view0", 50}, {"ev_dialog_async", 63}, {"ev_web_cloud", 67},
        {"ev_broadcast_message", 76}, {"ev_step_end", 2}, {"ev_gesture_rotate_end", 12},
        {"ev_global_gesture_tap", 64}, {"ev_global_gesture_rotate_end", 76}, {"ev_gui", 64},
        {"ev_save_load", 72}, {"ev_system_event", 75},
        {"ty_string", 1}, {"dll_stdcall", 1},
        {"fa_readonly", 1}, {"fa_archive", 32},
        {"cr_default", 0}, {"cr_beam", -4}, {"cr_size_nesw", -6}, {"cr_size_all", -22},
        {"pt_shape_pixel", 0}, {"pt_shape_snow", 13},
        {"ps_distr_invgaussian", 2}, {"ps_shape_line", 3}, {"ps_deflect_horizontal", 1}, {"ps_change_motion", 2},
        {"ef_explosion", 0}, {"ef_snow", 11},
        {"display_portrait_flipped", 3},
        {"os_unknown", -1}, {"os_win32", 0}, {"os_windows", 0}, {"os_linux", 6}, {"os_uwp", 18}, {"os_tvos", 20},
        {"phy_joint_reaction_torque", 6}, {"phy_joint_motor_speed", 7}, {"phy_joint_angle", 8},
        {"phy_joint_frequency", 18}, {"phy_debug_render_collision_pairs", 64},
        {"matrix_projection", 1}, {"matrix_world", 2},
        {"ov_achievements", 5},
        {"lb_sort_descending", 2}, {"lb_disp_time_ms", 3},
        {"ugc_result_success", 1}, {"ugc_visibility_private", 2}, {"ugc_query_RankedByTextSearch", 11},
        {"ugc_sortorder_ForModeration", 6}, {"ugc_list_Followed", 8}, {"ugc_match_ControllerBindings", 11},
        {"timezone_utc", 1},
        {"buffer_vbuffer", 4}, {"buffer_u8", 1}, {"buffer_text", 13}, {"buffer_seek_end", 2},
    };
    for (const Case& c : cases) {
        double value = 0;
        ASSERT_TRUE(Lookup(c.name, &value)) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
    // Every built-in constant is a number.
    for (int32_t i = 0; i < Constant_Count(); ++i) EXPECT_EQ(Constant_GetValue(i)->Kind(), VALUE_REAL) << Constant_GetName(i);
    EXPECT_EQ(Constant_GetName(0), std::string("self"));
    EXPECT_EQ(Constant_GetName(Constant_Count() - 1), std::string("buffer_seek_end"));
}

// The flags decide the texture, mipmap and newer event names, os_psp and the calling
// conventions; the totals show that no row of any family is missing.
TEST_F(ConstantsTest, FlagsDecideTheirRows)
{
    struct Case {
        bool majorVersion2;
        bool steam;
        int32_t total;
        bool hasNewerRows;   // tf_*, mip_*, ev_cleanup, ev_gesture*, ev_pre_create
        bool hasPsp;
        bool hasCallingConventions;
    };
    const Case cases[] = {
        {true, false, 543, true, false, true},
        {false, false, 509, false, true, true},
        {true, true, 541, true, false, false},
        {false, true, 507, false, true, false},
    };
    const char* newer[] = {"tf_point", "tf_linear", "mip_off", "ev_cleanup", "ev_gesture", "ev_pre_create",
                           "ev_gesture_tap", "ev_global_gesture_rotate_end"};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "major version 2 " << c.majorVersion2 << ", steam " << c.steam);
        FreeConstants();
        InitBuiltinConstants(c.majorVersion2, c.steam);
        EXPECT_EQ(Constant_Count(), c.total);
        double value = 0;
        for (const char* name : newer) EXPECT_EQ(Lookup(name, &value), c.hasNewerRows) << name;
        EXPECT_EQ(Lookup("os_psp", &value), c.hasPsp);
        EXPECT_EQ(Lookup("dll_cdecl", &value), c.hasCallingConventions);
        // The rows around the optional ones keep their values either way.
        ASSERT_TRUE(Lookup("ev_clean_up", &value));
        EXPECT_EQ(value, 12);
        ASSERT_TRUE(Lookup("os_ios", &value));
        EXPECT_EQ(value, 3);
    }
    FreeConstants();
    InitBuiltinConstants(true, false);
    double value = 0;
    ASSERT_TRUE(Lookup("ev_cleanup", &value));
    EXPECT_EQ(value, 12);
    ASSERT_TRUE(Lookup("ev_gesture", &value));
    EXPECT_EQ(value, 13);
}

// The no-argument form reads the data file's major-version flag and the Steam switch.
TEST_F(ConstantsTest, NoArgumentFormReadsTheFlags)
{
    bool savedSteam = g_ConstantsSteamSwitch;
    bool savedVersion = IsGameDataMajorVersion2();
    g_ConstantsSteamSwitch = true;
    SetGameDataMajorVersion2(true);
    InitBuiltinConstants();
    double value = 0;
    EXPECT_FALSE(Lookup("dll_cdecl", &value));
    EXPECT_FALSE(Lookup("os_psp", &value));
    EXPECT_TRUE(Lookup("tf_point", &value));

    FreeConstants();
    g_ConstantsSteamSwitch = false;
    SetGameDataMajorVersion2(false);
    InitBuiltinConstants();
    EXPECT_TRUE(Lookup("dll_cdecl", &value));
    EXPECT_TRUE(Lookup("os_psp", &value));
    EXPECT_FALSE(Lookup("tf_point", &value));
    g_ConstantsSteamSwitch = savedSteam;
    SetGameDataMajorVersion2(savedVersion);
}

// The audio family is added twice: two entries per name, and the lookups find the newer.
TEST_F(ConstantsTest, AudioFamilyTwiceNewerFound)
{
    InitBuiltinConstants(true, false);
    EXPECT_EQ(Occurrences("audio_mono"), 2);
    EXPECT_EQ(Occurrences("audio_falloff_none"), 2);
    EXPECT_EQ(Occurrences("c_red"), 1);
    int32_t newest = -1;
    for (int32_t i = 0; i < Constant_Count(); ++i)
        if (strcmp(Constant_GetName(i), "audio_stereo") == 0) newest = i;
    EXPECT_EQ(FindConstantNoCase("AUDIO_STEREO"), Constant_GetValue(newest));
}

// ---------------------------------------------------------------------------
// Lookups

TEST_F(ConstantsTest, NewestDefinitionWins)
{
    AddRealConstant("k", 1);
    AddRealConstant("k", 2);
    double value = 0;
    ASSERT_TRUE(Lookup("k", &value));
    EXPECT_EQ(value, 2);
    ASSERT_NE(FindConstantNoCase("K"), nullptr);
    EXPECT_EQ(FindConstantNoCase("K")->real, 2);
}

TEST_F(ConstantsTest, ExactAndNoCaseLookups)
{
    InitBuiltinConstants(true, false);
    double value = 0;
    EXPECT_FALSE(Lookup("C_RED", &value));
    EXPECT_EQ(value, -1);
    const RValue* red = FindConstantNoCase("C_Red");
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->real, 255);
    EXPECT_EQ(FindConstantNoCase("c_redd"), nullptr);
    EXPECT_EQ(FindConstantNoCase("c_re"), nullptr);
    EXPECT_FALSE(Lookup("no_such_constant", &value));
    EXPECT_EQ(value, -1);
}

// An asset of the name answers its index even when a constant has the same name.
TEST_F(ConstantsTest, AssetsComeFirst)
{
    AddRealConstant("spr_ship", 77);
    AddRealConstant("other_name", 5);
    s_assetName = "spr_ship";
    s_assetIndex = 3;
    g_ConstantAssetLookup = &FakeAssetLookup;
    double value = 0;
    ASSERT_TRUE(Lookup("spr_ship", &value));
    EXPECT_EQ(value, 3);
    ASSERT_TRUE(Lookup("other_name", &value));
    EXPECT_EQ(value, 5);
    // Asset index 0 is an asset too.
    s_assetIndex = 0;
    ASSERT_TRUE(Lookup("spr_ship", &value));
    EXPECT_EQ(value, 0);
}

// String constants hold their own reference; lookups copy one, the free drops the table's.
TEST_F(ConstantsTest, StringConstantsAreCounted)
{
    AddStringConstant("greeting", "hello");
    RValue out;
    ASSERT_TRUE(FindConstant("greeting", &out));
    ASSERT_EQ(out.Kind(), VALUE_STRING);
    EXPECT_STREQ(StringValueText(&out), "hello");
    RefString* record = out.str;
    EXPECT_EQ(record->refCount, 2);
    FreeConstants();
    EXPECT_EQ(record->refCount, 1);
    EXPECT_EQ(Constant_Count(), 0);
    EXPECT_EQ(FindConstantNoCase("greeting"), nullptr);
    FreeValue(&out);
}

// ---------------------------------------------------------------------------
// Named constants of the options chunk

TEST_F(ConstantsTest, NamedConstantsAreTrimmedAndChecked)
{
    struct Case {
        const char* text;
        const char* added;     // the trimmed name, or null when refused
        const char* message;   // the message shown when refused
    };
    const Case cases[] = {
        {"  my_const \t", "my_const", nullptr},
        {"\x80_Name9\xff\n", "_Name9", nullptr},
        {"x", "x", nullptr},
        {"9lives", nullptr, "Constant name 9lives  is not valid."},
        {" has-hyphen ", nullptr, "Constant name has-hyphen  is not valid."},
        {"two words", nullptr, "Constant name two words  is not valid."},
        {"   ", nullptr, "Constant name   is not valid."},
        {"", nullptr, "Constant name   is not valid."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        s_messages.clear();
        int32_t before = Constant_Count();
        bool ok = AddNamedConstant(c.text);
        if (c.added) {
            EXPECT_TRUE(ok);
            ASSERT_EQ(Constant_Count(), before + 1);
            EXPECT_STREQ(Constant_GetName(before), c.added);
            EXPECT_EQ(Constant_GetValue(before)->Kind(), VALUE_REAL);
            EXPECT_EQ(Constant_GetValue(before)->real, 0);
            EXPECT_TRUE(s_messages.empty());
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(Constant_Count(), before);
            ASSERT_EQ(s_messages.size(), 1u);
            EXPECT_EQ(s_messages[0], c.message);
        }
    }
}

TEST_F(ConstantsTest, PrepareStopsAtTheFirstBadName)
{
    const char* names[] = {"first", "2nd", "third"};
    EXPECT_FALSE(Code_Constant_Prepare(names, 3));
    double value = -5;
    EXPECT_TRUE(Lookup("first", &value));
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(Lookup("third", &value));
    EXPECT_EQ(s_messages.size(), 1u);

    FreeConstants();
    const char* good[] = {"alpha", " beta "};
    EXPECT_TRUE(Code_Constant_Prepare(good, 2));
    EXPECT_EQ(Constant_Count(), 2);
    EXPECT_TRUE(Lookup("beta", &value));
}

} // namespace
