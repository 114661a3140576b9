// The character stands of the picture plane: up to ten slots a page, each showing one
// character (by name) in a cloth and a face. Every stand lives in a scene layer of its own,
// added beside the manager under the manager's parent (the director's root sprite); the layer
// holds the stand picture as its content and places it by the slot's placement record.
//
// Per page the staging calls: ClearMode; page effects may SetMode and SetMove;
// CheckSceneChange; the comparison (ClearUsed, ReadStandKey for slots 0..9, HasSceneChange);
// the plane update (ShowAll(false), ClearInUse, STAND_SET for each changed slot, MarkUsed for
// each named slot, CollectUnused); then BuildMoves and, by the page, FinishMoves.
//
// Moves: a stand that joins slides in from the nearer side while fading in, one that leaves
// slides out and fades out, the staying ones spread evenly across the screen; page effects move
// a stand along a path of their own. A move walks its points segment by segment on a uniform
// cubic B-spline over all of them. An entry that is leaving stays until its move ends.
// Main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/counter.h"
#include "core/job.h"
#include "core/ref_ptr.h"
#include "scenario/sc_player.h"
#include "stage/sc_layer.h"
#include "storage/cdb_node.h"

// Reads a placement node: "pos" (integer array x, y), "alpha" (integer, its low byte) and
// "zoom" (integer array x, y); an item missing or of another type keeps its default (0, 0, 255,
// 4096, 4096). A null node gives the defaults. Always 0.
HRESULT ReadPlaneInfo(IGCDBNode* node, PlaneInfo* out);
bool operator==(const PlaneInfo& a, const PlaneInfo& b);

// A uniform cubic B-spline over n >= 1 values whose ends repeat, so that it starts on the
// first value and ends on the last while the inner ones only pull the curve.
class mv_base {
 public:
  virtual ~mv_base() = default;
  // t from 0 to 1.
  virtual float Evaluate(float t) = 0;
};

class mv_bspline : public mv_base {
 public:
  // The values are the caller's and must outlive the curve.
  explicit mv_bspline(const std::vector<float>& values) : values_(values) {}
  float Evaluate(float t) override;

 private:
  const std::vector<float>& values_;
};

// The stand of one character on the picture.
struct StandEntry {
  std::int32_t slot = -1;
  std::string name;
  std::string cloth;
  std::int32_t face = 0;
  ref_ptr<VeskScLayer> layer;
  bool inUse = false;
  PlaneInfo planeInfo;
};

// The move of one stand.
struct MoveRecord {
  enum Kind : std::int32_t { PLAIN = 0, FADE_IN = 1, FADE_OUT = 2 };
  // FinishMoves(level) ends the moves of this level and below: the arrangement's are 1, page
  // effects' 2.
  std::int32_t level = 3;
  std::int32_t kind = PLAIN;
  // Time in the current segment; its mark is the segment, -1 before the start and the number
  // of points once finished by FinishMoves.
  VeskTimeCounter counter;
  // "move/num" points, each "move/<i>" with "pos" (x, y) and "time" (ms of the segment that
  // starts there). A point written without a comma has no "pos".
  ref_ptr<IGCDBNode> path;
};

class VeskStandMng : public VeskJob {
 public:
  enum Mode : std::int32_t { MODE_STMOVE = 0, MODE_SCENE = 1, MODE_HISTORY = 2 };

  // The player is held and never called.
  explicit VeskStandMng(IGScPlayer* player);
  ~VeskStandMng() override;

  // Creates or updates the stand of a slot from a page's stand node ("name", "cloth", "face",
  // "plane_info"). content is the stand picture, handed to the layer with fade_ms (0: at once).
  // A new stand's layer is added under the manager's parent at order 0 and stays hidden until
  // its move shows it, except in mode "scene". Nothing for a null node or an empty new name.
  virtual void STAND_SET(VeskSprite* content, std::int32_t slot, std::int32_t fade_ms, IGCDBNode* node);

  // -1 when no entry has the name.
  std::int32_t GetSlotOf(std::string_view name) const;
  StandEntry* Find(std::string_view name);
  void MarkUsed(std::string_view name);
  // Clears the change flag and every in-use mark.
  void ClearUsed();
  void ClearInUse();
  // One slot of the comparison: marks the named entry in use and sets the change flag when its
  // cloth, face or placement differs; in mode "history" a new name is a change too.
  void ReadStandKey(std::int32_t slot, IGCDBNode* node);
  // In mode "history" stands that left are a change too; in mode "scene" everything is.
  bool HasSceneChange();
  // Mode "scene" when stands appear on an empty stage or the last ones leave it.
  void CheckSceneChange(IGCDBNode* previous_page, IGCDBNode* page);
  // "stmove", "scene" or "history", compared exactly; another text changes nothing.
  void SetMode(const char* mode);
  void ClearMode() { mode_ = MODE_STMOVE; }
  std::int32_t GetMode() const { return mode_; }
  // Every entry not in use is scheduled to leave (once); in mode "scene" its layer is hidden.
  void CollectUnused();
  void ShowAll(bool hide);
  // The layer of the first entry in the slot, or null.
  VeskScLayer* GetLayerBySlot(std::int32_t slot);
  // Drops every entry and move; the added and removal lists stay.
  void Clear();
  void ClearAll() { Clear(); }
  void Reset() {
    Clear();
    ClearMode();
  }

  // Records a move for the named stand, replacing its move: path "x,y|x,y|...", time the ms of
  // each segment.
  void SetMove(const char* name, const char* path, const char* time, std::int32_t level, std::int32_t kind);
  // The arrangement after a plane update: every stand gets a move to its place (or out), unless
  // a page effect gave it one. Moves of names that have no stand are dropped here, since nothing
  // could ever walk them and a page waiting for moves would wait for ever.
  void BuildMoves();
  // Every move of this level or below jumps to its last point and ends in the next Update.
  void FinishMoves(std::int32_t level);
  bool IsMoving() const { return !moves_.empty(); }
  // Advances every move; a move waits to start while a scene fade runs.
  void Update() override;

  // Called by the arrangement for each stand whose place changes; nothing here.
  virtual void OnStandMoved(const char* name);
  // Called when a move ends; clears the move wait level.
  virtual void OnMoveEnd(const char* name, bool forced);

  std::int32_t GetMoveWaitLevel() const { return moveWaitLevel_; }
  void SetMoveWaitLevel(std::int32_t level) { moveWaitLevel_ = level; }
  bool IsChanged() const { return changed_; }

  const std::vector<StandEntry>& Entries() const { return stands_; }
  const std::vector<std::string>& AddedNames() const { return added_; }
  const std::vector<std::string>& RemovalNames() const { return removal_; }
  const std::map<std::string, MoveRecord>& Moves() const { return moves_; }

 private:
  void SortBySlot();
  // Advances one move; true when it finished in this pass.
  bool StepMove(const std::string& name, MoveRecord& move);

  std::vector<StandEntry> stands_;
  std::vector<std::string> added_;
  std::vector<std::string> removal_;
  std::map<std::string, MoveRecord> moves_;
  std::int32_t moveWaitLevel_ = 0;
  bool changed_ = false;
  std::int32_t mode_ = MODE_STMOVE;
  ref_ptr<IGScPlayer> player_;
};
