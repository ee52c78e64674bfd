/*
 * Ties a text name to each game component class, in one function that makes one Register call per
 * type. The names are plain strings that the compiler does not check against the type, so a
 * misspelt one still builds. Each string here equals its class name, and no name is used twice.
 * The includes above the function supply the class definitions that the template calls name, so a
 * new component needs both an include and a line in the list.
 */
#include "game/GameComponents.h"

#include "engine/scene/TypeRegistry.h"
#include "game/arcs/ArcLab.h"
#include "game/arcs/BulletSpawner.h"
#include "game/arcs/EditorBulletPatternCreator.h"
#include "game/arcs/ExperimentalBullet.h"
#include "game/arcs/OldBullet.h"
#include "game/course/CamColliders.h"
#include "game/assets/AssetPreloader.h"
#include "game/course/ExperimentalPathing.h"
#include "game/course/GemBoatController.h"
#include "game/course/IntermissionBanner.h"
#include "game/course/TurnSignal.h"
#include "game/difficulty/DifficultyController.h"
#include "game/difficulty/ExperimentalDifficulty.h"
#include "game/difficulty/TimedRun.h"
#include "game/enemies/CyclePatterns.h"
#include "game/enemies/EnemyController.h"
#include "game/enemies/EnemySpawner.h"
#include "game/enemies/GhostController.h"
#include "game/enemies/KeepUpright.h"
#include "game/enemies/ObeliskAnimation.h"
#include "game/enemies/PatternReadout.h"
#include "game/gems/ColorChange.h"
#include "game/gems/DestroyComponents.h"
#include "game/gems/FirstRunHint.h"
#include "game/gems/FloatingAnim.h"
#include "game/gems/Gem.h"
#include "game/gems/GemSpawner.h"
#include "game/gems/OnClickDestroy.h"
#include "game/gems/Sparkle.h"
#include "game/gems/SparkleSpawner.h"
#include "game/gems/TimeToDie.h"
#include "game/monetization/AdsManager.h"
#include "game/monetization/BannerAds.h"
#include "game/monetization/PowerupListings.h"
#include "game/monetization/ShopMenu.h"
#include "game/patterns/Bullet.h"
#include "game/patterns/BulletManager.h"
#include "game/patterns/BulletPattern.h"
#include "game/patterns/BulletPatternInfo.h"
#include "game/patterns/PatternLab.h"
#include "game/player/AnimController.h"
#include "game/player/BulletClear.h"
#include "game/player/DragPlayer.h"
#include "game/player/GemScatter.h"
#include "game/player/InWaterDeath.h"
#include "game/player/LevelUpBanner.h"
#include "game/player/Player.h"
#include "game/player/PlayerFeedback.h"
#include "game/player/RunStateSwitch.h"
#include "game/player/SoundCues.h"
#include "game/progress/AudioController.h"
#include "game/progress/CurrentRunMetrics.h"
#include "game/progress/DeathMenuShow.h"
#include "game/progress/DeathScreen.h"
#include "game/progress/GameData.h"
#include "game/progress/GemCounterUpdate.h"
#include "game/progress/IntroScene.h"
#include "game/progress/ProgressButtons.h"
#include "game/progress/KeepRunReplay.h"
#include "game/progress/SetMaxLevel.h"
#include "game/progress/ShowMenu.h"

// Call this before anything asks for a game component by name, since a name can be found only once
// it is registered. Renaming a class does not rename its string: data that uses the old string
// must change together with it, or the string must stay as it was.
void RegisterGameComponents() {
    // One line per type: gw::TypeRegistry::Register<DragPlayer>("DragPlayer");
    gw::TypeRegistry::Register<TimeToDie>("TimeToDie");
    gw::TypeRegistry::Register<Gem>("Gem");
    // A separate entry from "Gem": sharing the start of a name links nothing, and each class needs
    // its own line.
    gw::TypeRegistry::Register<GemSpawner>("GemSpawner");
    gw::TypeRegistry::Register<ExperimentalPathing>("ExperimentalPathing");
    gw::TypeRegistry::Register<AnimController>("AnimController");
    gw::TypeRegistry::Register<BulletClear>("BulletClear");
    gw::TypeRegistry::Register<DragPlayer>("DragPlayer");
    gw::TypeRegistry::Register<PlayerFeedback>("PlayerFeedback");
    gw::TypeRegistry::Register<GemScatter>("GemScatter");
    gw::TypeRegistry::Register<LevelUpBanner>("LevelUpBanner");
    gw::TypeRegistry::Register<SoundCues>("SoundCues");
    gw::TypeRegistry::Register<InWaterDeath>("InWaterDeath");
    gw::TypeRegistry::Register<GemBoatController>("GemBoatController");
    gw::TypeRegistry::Register<IntermissionBanner>("IntermissionBanner");
    gw::TypeRegistry::Register<TurnSignal>("TurnSignal");
    // ArcLab holds a reference to one of these and calls StartEnemies and StopEnemies on it as its
    // arc spawner mode is entered and left.
    gw::TypeRegistry::Register<EnemySpawner>("EnemySpawner");
    gw::TypeRegistry::Register<EnemyController>("EnemyController");
    gw::TypeRegistry::Register<ObeliskAnimation>("ObeliskAnimation");
    gw::TypeRegistry::Register<CyclePatterns>("CyclePatterns");
    gw::TypeRegistry::Register<GhostController>("GhostController");
    gw::TypeRegistry::Register<KeepUpright>("KeepUpright");
    gw::TypeRegistry::Register<PatternReadout>("PatternReadout");
    gw::TypeRegistry::Register<GameData>("GameData");
    // GameStateHash reads the distance, bullets avoided and gems collected from this component, on
    // the object tagged "GameController".
    gw::TypeRegistry::Register<CurrentRunMetrics>("CurrentRunMetrics");
    gw::TypeRegistry::Register<IntroScene>("IntroScene");
    gw::TypeRegistry::Register<ProgressButtons>("ProgressButtons");
    gw::TypeRegistry::Register<SetMaxLevel>("SetMaxLevel");
    gw::TypeRegistry::Register<KeepRunReplay>("KeepRunReplay");
    gw::TypeRegistry::Register<ShowMenu>("ShowMenu");
    gw::TypeRegistry::Register<DeathMenuShow>("DeathMenuShow");
    gw::TypeRegistry::Register<DeathScreen>("DeathScreen");
    gw::TypeRegistry::Register<GemCounterUpdate>("GemCounterUpdate");
    gw::TypeRegistry::Register<RunStateSwitch>("RunStateSwitch");
    gw::TypeRegistry::Register<AudioController>("AudioController");
    // GameStateHash looks for this type on the object tagged "DifficultyController". That tag
    // spells the same as another class registered below, but the hash does not read that class.
    // ArcLab also writes curLevel here.
    gw::TypeRegistry::Register<ExperimentalDifficulty>("ExperimentalDifficulty");
    // Reached through its static instance rather than by name in GameStateHash, which reads
    // bulletCount, and in ArcLab, which calls DeactivateAll.
    gw::TypeRegistry::Register<BulletManager>("BulletManager");
    gw::TypeRegistry::Register<Bullet>("Bullet");
    gw::TypeRegistry::Register<BulletPattern>("BulletPattern");
    gw::TypeRegistry::Register<BulletPatternInfo>("BulletPatternInfo");
    // ArcLab sends its slow motion changes to this component when its workbench field is set,
    // instead of setting the time scale itself.
    gw::TypeRegistry::Register<PatternLab>("PatternLab");
    gw::TypeRegistry::Register<AdsManager>("AdsManager");
    gw::TypeRegistry::Register<BannerAds>("BannerAds");
    gw::TypeRegistry::Register<ShopMenu>("ShopMenu");
    gw::TypeRegistry::Register<PowerupListings>("PowerupListings");
    gw::TypeRegistry::Register<CamColliders>("CamColliders");
    // ArcLab looks for this on every bouncing bullet it creates and calls BulletSetup on it; a
    // template without it still gives an object, but one that gets no setup.
    gw::TypeRegistry::Register<OldBullet>("OldBullet");
    // ArcLab's caption reads the current pattern name from this component on the first active
    // obelisk.
    gw::TypeRegistry::Register<BulletSpawner>("BulletSpawner");
    gw::TypeRegistry::Register<ExperimentalBullet>("ExperimentalBullet");
    // ArcLab's preview mode changes the bullet count and rotation of this component and sets its
    // spawnBullets flag.
    gw::TypeRegistry::Register<EditorBulletPatternCreator>("EditorBulletPatternCreator");
    // Its Describe and Bind list the fields and methods that go by name as well, so those strings
    // need the same care as the ones here.
    gw::TypeRegistry::Register<ArcLab>("ArcLab");
    gw::TypeRegistry::Register<FloatingAnim>("FloatingAnim");
    gw::TypeRegistry::Register<ColorChange>("ColorChange");
    gw::TypeRegistry::Register<SparkleSpawner>("SparkleSpawner");
    gw::TypeRegistry::Register<Sparkle>("Sparkle");
    gw::TypeRegistry::Register<OnClickDestroy>("OnClickDestroy");
    gw::TypeRegistry::Register<DestroyComponents>("DestroyComponents");
    gw::TypeRegistry::Register<FirstRunHint>("FirstRunHint");
    gw::TypeRegistry::Register<DifficultyController>("DifficultyController");
    gw::TypeRegistry::Register<TimedRun>("TimedRun");
    gw::TypeRegistry::Register<Player>("Player");
    gw::TypeRegistry::Register<AssetPreloader>("AssetPreloader");
}
