// Every preferences-store key the game uses, named once. Numbered keys append the number in
// plain decimal ("levelad_" + "3").
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace ds::keys {

inline constexpr std::string_view TotalScore = "TotalScore";  // int, banked points
inline constexpr std::string_view Coins = "coins";            // int, store currency
inline constexpr std::string_view Control = "control";        // int, brake-button layout
inline constexpr std::string_view Tym = "tym";                // int, 1 once the menu was shown
inline constexpr std::string_view Music = "Music";            // float, music volume
inline constexpr std::string_view Music00 = "Music00";        // float, 1.0 once saved
inline constexpr std::string_view Sound = "Sound";            // float, sound volume
inline constexpr std::string_view Sound00 = "Sound00";        // float, 1.0 once saved
inline constexpr std::string_view Avatar = "avatar";          // int, profile avatar index
inline constexpr std::string_view Flag = "flag";              // int, profile flag index
inline constexpr std::string_view Name = "Name";              // string, player name
inline constexpr std::string_view Age = "Age";                // string, player age as typed
inline constexpr std::string_view Setit = "Setit";            // int, gameplay shows "Profile"
inline constexpr std::string_view Profile = "Profile";        // int, gameplay picture index

inline constexpr std::string_view NameDefault = " ";
inline constexpr std::string_view AgeDefault = "0";

/// "car1".."car6": 1 when that vehicle is owned (vehicle 0 is always owned).
std::string Car(int n);
/// "levelad_"+n: driving-test level-selection entry n unlocked.
std::string LevelAd(int n);
/// "level"+n: parking level-selection entry n unlocked.
std::string ParkingLevel(int n);
/// "mode"+n: game mode n unlocked by a rewarded ad.
std::string Mode(int n);

enum class KeyType { Int, Float, String };
struct KeyInfo {
    std::string_view key;  // for numbered keys, the prefix
    KeyType type;
    bool numbered;
};
/// Every key of the game, for tools and tests (numbered keys by prefix).
inline constexpr std::array<KeyInfo, 18> kAllKeys{{
    {TotalScore, KeyType::Int, false},
    {Coins, KeyType::Int, false},
    {"car", KeyType::Int, true},
    {"levelad_", KeyType::Int, true},
    {"level", KeyType::Int, true},
    {"mode", KeyType::Int, true},
    {Control, KeyType::Int, false},
    {Tym, KeyType::Int, false},
    {Music, KeyType::Float, false},
    {Music00, KeyType::Float, false},
    {Sound, KeyType::Float, false},
    {Sound00, KeyType::Float, false},
    {Avatar, KeyType::Int, false},
    {Flag, KeyType::Int, false},
    {Name, KeyType::String, false},
    {Age, KeyType::String, false},
    {Setit, KeyType::Int, false},
    {Profile, KeyType::Int, false},
}};

}  // namespace ds::keys
