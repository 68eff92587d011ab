#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class GameObject;
class Image;
class Text;
struct Picture;
}  // namespace engine
class Store;

// One row of the store's offers tab: a free reward for opening a link (once
// per device; the offer's "offer_tag" becomes the stored key marking it as
// taken) or for watching a rewarded advertisement (again and again).
class OfferItem : public engine::Component {
public:
    static constexpr const char* kAdLink = "googleAd";
    // Offer pictures are the server's choice: small ones only.
    static constexpr std::size_t kMaxPictureBytes = 2u << 20;
    static constexpr int kMaxPictureSide = 1024;

    engine::Ref<Store> owner;
    // [0] shown while the offer can be taken, [1] once it is taken.
    std::array<engine::Ref<engine::GameObject>, 2> buyObjects;
    engine::Ref<engine::Image> iconImage;
    engine::Ref<engine::Text> titleText, rewardText;
    engine::Ref<engine::Image> rewardImage;
    std::array<std::string, 2> rewardSprites{"IconCoin", "IconAkbil"};
    std::int32_t coins = 0, akbils = 0;
    std::int32_t state = 0;  // 0 available, 1 taken
    nlohmann::ordered_json json;

    void init(const nlohmann::ordered_json& offer, Store* owner);
    void setState();
    void onClick();

    bool isAdOffer() const;
    std::string offerTag() const;

    // Why an offer from the server cannot become a row (empty when it can):
    // it is not an object, or its "offer_tag" is empty or names one of the
    // game's own stored keys, which taking the offer would overwrite.
    static std::string refusal(const nlohmann::ordered_json& offer);
    // The "title" text (a JSON object written with single quotes) in the
    // language `lang`, else the other language, else the empty text.
    static std::string titleIn(const std::string& title, const std::string& lang);
    // A server picture within the size limits, or null with the reason.
    static std::shared_ptr<engine::Picture> decodePicture(const std::string& bytes,
                                                          std::string* error);

    static void buildTemplate(engine::GameObject& root);

private:
    void loadPicture(const std::string& url);
};
