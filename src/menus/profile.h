// The player profile panel: avatar and flag choice (saved the moment they are made), name
// and age (saved as typed, on the save button), and the profile card.
#pragma once

#include <string>
#include <vector>

#include "core/component.h"
#include "core/ref.h"
#include "core/singleton.h"

namespace ds {

class Button;
class Image;
class InputField;
class Text;

class Profile : public Component {
  public:
    DS_COMPONENT(Profile)

    /// The live profile panel, or nullptr.
    static inline SceneSingleton<Profile> instance;

    /// Every flag but the chosen one is shown grey and shrunk to this size.
    static constexpr float kFlagOffScale = 0.8f;
    static constexpr float kFlagTweenSeconds = 0.5f;
    static constexpr float kFlagGrey = 0.33f;

    // ---- designer-set ---------------------------------------------------------------------
    std::vector<Ref<GameObject>> Avatars;            // avatar buttons; the position is the index
    std::vector<Ref<GameObject>> Avaters_selectors;  // one marker per avatar
    std::vector<Ref<GameObject>> Flags;              // flag buttons, each with an Image
    int selectedAvatarIndex = 0;
    int selectedFlagIndex = 0;
    Ref<Button> Save;
    Ref<InputField> Nametext;
    Ref<InputField> Agetext;
    std::vector<Ref<Image>> AvatarShow_img;
    std::vector<Ref<Image>> FlagShow_img;
    Ref<Text> Name_of_Player;
    Ref<Text> Age_of_Player;

    void Start() override;
    void Fields(FieldVisitor& v) override;
    void Operations(OperationTable& t) override;
    void Validate(ValidationContext& ctx) const override;

    /// Chooses and saves the avatar whose button was clicked; a button that is not one of
    /// Avatars changes nothing (a log line says so).
    void SaveAvatar(const Button* clickedButton);
    void SaveFlags(const Button* clickedButton);
    void SaveName_andAge();
    void showdata();

  private:
    // Buttons bind by naming the clicked button's object: the operation gets that name.
    void SaveAvatarNamed(const std::string& name);
    void SaveFlagsNamed(const std::string& name);
    void ChooseAvatar(int index);
    void ChooseFlag(int index);
    void ToggleSelector(int index);
    void Flagtogleslector(int index);
};

}  // namespace ds
