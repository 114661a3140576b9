// The stand manager's moves: recording, the automatic arrangement, and walking them frame by
// frame.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "core/display.h"
#include "core/instance_mng.h"
#include "scenario/db_read.h"
#include "stage/scene_fade_stage.h"
#include "stage/stand_mng.h"

namespace {

// The leading decimal number of a text as atoi reads it, held to 32 bits: paths and times come
// from scenario data.
std::int32_t Decimal(const std::string& text) {
  // strtoll reads an optional sign and leading digits and gives 0 when there are none; the clamp
  // keeps large values in range, so "12px" is 12 and "99999999999" is INT32_MAX.
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  return static_cast<std::int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

// Truncation toward zero, held to 32 bits (a position far off the data's range stays defined).
std::int32_t Truncate(double v) {
  // NaN gives 0; the cast truncates after clamping, so -3.7 becomes -3.
  if (std::isnan(v)) return 0;
  return static_cast<std::int32_t>(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
}

// Null for a null node, a missing path or an item of another type.
IGCDBData* FindTyped(IGCDBNode* node, const std::string& path, std::int32_t type) {
  IGCDBData* item = node ? node->FindData(path.c_str()) : nullptr;
  return item && item->GetType() == type ? item : nullptr;
}
std::int32_t PathLong(IGCDBNode* path, const std::string& key) { return ReadDbLong(path, key.c_str()); }
struct Point {
  std::int32_t x = 0, y = 0;
  bool operator==(const Point&) const = default;
};
// A point without a position is (0, 0).
Point PathPoint(IGCDBNode* path, std::int32_t index) {
  // A point that SetMove skipped has no pos node, so it lands on (0, 0).
  IGCDBData* item = FindTyped(path, "move/" + std::to_string(index) + "/pos", CDB_TYPE_LONG_ARRAY);
  if (!item) return {};
  auto* pos = static_cast<IGCDBDataLongArray*>(item);
  return Point{pos->Get(0), pos->Get(1)};
}

bool Contains(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

// b maps t from [0, 1] onto [-1, n]: with n = 3, t = 0 gives b = -1 and t = 1 gives b = 3. The
// basis weights 1/6, 4/6, 1/6 at distances 1, 0, 1 sum to 1, and indices are clamped, so at t = 0
// all three fall on the first value and at t = 1 on the last.
float mv_bspline::Evaluate(float t) {
  const std::int64_t n = static_cast<std::int64_t>(values_.size());
  if (n == 0) return 0.0f;
  const double b = static_cast<double>(n + 1) * t - 1.0;
  // Beyond the ends every term repeats an end value.
  if (!(b > -3.0)) return values_.front();
  if (b > static_cast<double>(n + 2)) return values_.back();
  const std::int64_t m = static_cast<std::int64_t>(std::floor(b));
  double sum = 0.0;
  // Only indices within distance 2 of b get a nonzero cubic weight, and these five candidates
  // cover them.
  for (std::int64_t i = m - 2; i <= m + 2; ++i) {
    const double d = std::fabs(b - static_cast<double>(i));
    double w;
    if (d < 1.0)
      w = (3.0 * d * d * d - 6.0 * d * d + 4.0) / 6.0;
    else if (d < 2.0)
      w = (2.0 - d) * (2.0 - d) * (2.0 - d) / 6.0;
    else
      continue;
    if (w == 0.0) continue;
    // Clamping repeats the end values for indices below 0 or past n - 1.
    sum += w * values_[static_cast<std::size_t>(std::clamp<std::int64_t>(i, 0, n - 1))];
  }
  return static_cast<float>(sum);
}

void VeskStandMng::SetMove(const char* name, const char* path, const char* time, std::int32_t level,
                           std::int32_t kind) {
  // A null name, path or time reads as empty; an empty time gives 0 ms.
  const std::string key = name ? name : "";
  // Erasing first makes operator[] build a fresh record, so nothing of a previous move survives.
  moves_.erase(key);
  MoveRecord& move = moves_[key];
  const std::int32_t T = Decimal(time ? time : "");
  move.path = ref_ptr<IGCDBNode>(new VeskCDBNode());
  const std::string text = path ? path : "";
  std::int32_t count = 0;
  // Splits on '|', and count is the index of the current piece, so count + 1 is the number of
  // pieces: "0,0|10,0" writes points 0 and 1 with num 2, while an empty text gives num 1 and
  // writes no point.
  for (std::size_t start = 0;; ++count) {
    const std::size_t bar = text.find('|', start);
    const std::string piece = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    const std::size_t comma = piece.find(',');
    // A piece without a comma still takes an index but writes no node, leaving that point at (0,
    // 0).
    if (comma != std::string::npos) {
      IGCDBNode* point = move.path->GetNode(("move/" + std::to_string(count)).c_str());
      IGCDBDataLongArray* pos = point->GetLongArray("pos");
      pos->Set(Decimal(piece.substr(0, comma)), 0);
      pos->Set(Decimal(piece.substr(comma + 1)), 1);
      // Every point gets the same segment time.
      point->GetLong("time")->Set(T);
    }
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  move.path->GetLong("move/num")->Set(count + 1);
  // Mark -1 means not started; StepMove starts the move once no scene fade runs.
  move.counter.Set(0, -1);
  move.level = level;
  move.kind = kind;
}

// N entries, A of them added on this page, R listed to leave; staying = N - R stands end up on
// screen, and previous = N - A were there before.
void VeskStandMng::BuildMoves() {
  const std::int32_t N = static_cast<std::int32_t>(stands_.size());
  const std::int32_t A = static_cast<std::int32_t>(added_.size());
  const std::int32_t R = static_cast<std::int32_t>(removal_.size());
  const std::int32_t staying = N - R, previous = N - A;
  std::int32_t k = 0;
  // Hooks may touch the list; walk a copy of the names.
  std::vector<std::string> names;
  for (const StandEntry& e : stands_) names.push_back(e.name);
  for (const std::string& name : names) {
    StandEntry* entry = Find(name);
    if (!entry) continue;
    const bool explicitMove = moves_.count(name) != 0;
    const bool added = Contains(added_, name), leaving = Contains(removal_, name);
    std::int32_t kind = MoveRecord::PLAIN;
    Point start, end;
    bool startOutside = false, endOutside = false;
    if (added) {
      // The new stand is the only one on screen, so it fades in where it is, its path running from
      // (0, 0) to (0, 0).
      if (A == 1 && staying == 1)
        kind = MoveRecord::FADE_IN;
      else
        startOutside = true;
    } else {
      // A stand already shown starts from its layer's current position.
      const Vec3f* p = entry->layer->GetPosition();
      start = Point{Truncate(p->x), Truncate(p->y)};
    }
    if (leaving) {
      // The only previous stand leaves, so it fades out without sliding off and its end stays at
      // (0, 0).
      if (previous == 1 && R == 1)
        kind = MoveRecord::FADE_OUT;
      else
        endOutside = true;
    } else {
      end.y = 0;
      // Staying stands spread from -200 in list order with integer steps: three give -200, 0, 200;
      // four use a step of 400 / 3 = 133, giving -200, -67, 66, 199.
      end.x = staying == 1 ? 0 : (400 / (staying - 1)) * k - 200;
      ++k;
    }
    if (startOutside) {
      kind = MoveRecord::FADE_IN;
      // Enters from the side of its target: x 500 when the target is at 0 or to the right, else
      // -500.
      start = Point{end.x >= 0 ? 500 : -500, 0};
    }
    if (endOutside) {
      kind = MoveRecord::FADE_OUT;
      // Leaves toward the side it starts on.
      end = Point{start.x >= 0 ? 500 : -500, 0};
    }
    // A move a page effect already recorded is kept as it is.
    if (!explicitMove) {
      std::string path = std::to_string(start.x) + "," + std::to_string(start.y) + "|" + std::to_string(end.x) + "," +
                         std::to_string(end.y);
      // In scene and history the stand is placed at its target at once and the move holds just
      // that point; a fading-out stand is made transparent.
      if (mode_ == MODE_SCENE || mode_ == MODE_HISTORY) {
        path = std::to_string(end.x) + "," + std::to_string(end.y);
        entry->layer->SetPosition(end.x, end.y, 0);
        entry->layer->SetAlpha(kind == MoveRecord::FADE_OUT ? 0 : 255);
      }
      // Arrangement moves are level 1, with 300 ms per segment in history and 700 ms otherwise.
      SetMove(name.c_str(), path.c_str(), mode_ == MODE_HISTORY ? "300" : "700", 1, kind);
    }
    // Called for explicit moves too, using the computed start and end.
    if (!(end == start)) OnStandMoved(name.c_str());
  }
  // added_ is consumed here; removal_ stays until Update finishes each leaving move.
  added_.clear();
  for (auto it = moves_.begin(); it != moves_.end();) {
    if (Find(it->first))
      ++it;
    else
      it = moves_.erase(it);
  }
}

// Setting the mark to n, past the last index, makes the next StepMove take its forced-end branch;
// the elapsed time is kept.
void VeskStandMng::FinishMoves(std::int32_t level) {
  for (auto& [name, move] : moves_) {
    if (move.level > level) continue;
    const std::int32_t n = PathLong(move.path.get(), "move/num");
    if (StandEntry* entry = Find(name)) {
      const Point p = PathPoint(move.path.get(), n - 1);
      entry->layer->SetPosition(p.x, p.y, 0);
      entry->layer->SetVisible(true);
      // Full alpha here, even for a move that fades out.
      entry->layer->SetAlpha(255);
    }
    move.counter.Set(move.counter.GetTime(), n);
  }
}

bool VeskStandMng::StepMove(const std::string& name, MoveRecord& move) {
  StandEntry* entry = Find(name);
  // Without an entry the move stays in the map unfinished.
  if (!entry) return false;
  IGCDBNode* path = move.path.get();
  const std::int32_t n = PathLong(path, "move/num"), last = n - 1;
  std::int32_t seg = move.counter.GetMark();
  const std::int32_t e = move.counter.GetTime();
  // In history every move lands on its last point at once.
  if (mode_ == MODE_HISTORY) seg = last;
  // Not started: this pass only starts the counter at segment 0, once no scene fade runs, and
  // draws nothing.
  if (seg < 0) {
    if (n > 0 && !SceneFadeRunning()) move.counter.Set(0, 0);
    return false;
  }
  double x = 0.0, y = 0.0;
  std::int32_t opacity = 255;
  bool finished = false, ended = false, forced = false;
  const auto put = [&](const Point& p) {
    x = p.x;
    y = p.y;
  };
  // Reached only after FinishMoves; the move ends as forced.
  if (seg > last) {
    put(PathPoint(path, last));
    finished = ended = forced = true;
  } else if (n == 1 || mode_ == MODE_HISTORY) {
    // Replaying the backlog, a move of several points lands on its last one as well.
    put(PathPoint(path, last));
    opacity = move.kind == MoveRecord::FADE_OUT ? 0 : 255;
    finished = true;
    // A one-point move finishes without calling OnMoveEnd; a longer one replayed in history does
    // call it.
    ended = n > 1;
  } else {
    // Every segment has the same time T, so P is the time since the path's start and Q its whole
    // length: 3 points at 700 ms give Q = 1400, and 350 ms into segment 1 gives P = 1050, t =
    // 0.75.
    const std::int64_t T = PathLong(path, "move/" + std::to_string(seg) + "/time");
    const Point next = PathPoint(path, seg + 1);
    const std::int64_t Q = T * last, P = T * seg + e;
    std::vector<float> xs, ys;
    for (std::int32_t i = 0; i < n; ++i) {
      const Point p = PathPoint(path, i);
      xs.push_back(static_cast<float>(p.x));
      ys.push_back(static_cast<float>(p.y));
    }
    // Each axis is normalised to [0, 1] by its range before the curve and scaled back after; an
    // axis whose values never change is returned as is.
    const auto axis = [&](std::vector<float>& values) -> double {
      const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
      const float smallest = *lo, largest = *hi, range = largest - smallest;
      if (range == 0.0f) return smallest;
      if (P >= Q) return largest;
      for (float& v : values) v = (v - smallest) / range;
      // The curve refers to values, which outlives it within this call.
      mv_bspline curve(values);
      return smallest + range * curve.Evaluate(static_cast<float>(P) / static_cast<float>(Q));
    };
    x = axis(xs);
    y = axis(ys);
    if (move.kind == MoveRecord::FADE_IN || move.kind == MoveRecord::FADE_OUT) {
      const bool in = move.kind == MoveRecord::FADE_IN;
      if (P < 0) {
        opacity = in ? 0 : 255;
      } else if (P >= Q) {
        opacity = in ? 255 : 0;
      } else {
        const float v = static_cast<float>(P) / static_cast<float>(Q);
        // Linear in t: a fade-in at t = 0.75 gives alpha 191.
        opacity = static_cast<std::int32_t>(255.0f * (in ? v : 1.0f - v));
      }
    }
    // Once the segment's time is used up, the next segment starts from 0; on the last segment the
    // stand snaps to its end point and the move ends. With 3 points, segment 0 moves on to 1 and
    // segment 1 ends the move.
    if (e >= T) {
      if (seg + 1 < last) {
        move.counter.Set(0, seg + 1);
      } else {
        put(next);
        finished = ended = true;
      }
    }
  }
  // The position is truncated, the layer shown, and the opacity clamped into a byte.
  entry->layer->SetPosition(Truncate(x), Truncate(y), 0);
  entry->layer->SetVisible(true);
  entry->layer->SetAlpha(static_cast<std::uint8_t>(std::clamp(opacity, 0, 255)));
  // The hook runs after the layer is placed.
  if (ended) OnMoveEnd(name.c_str(), forced);
  return finished;
}

void VeskStandMng::Update() {
  // Names are copied first because StepMove may call hooks that change moves_.
  std::vector<std::string> names, finished;
  for (const auto& [name, move] : moves_) names.push_back(name);
  for (const std::string& name : names) {
    auto it = moves_.find(name);
    if (it != moves_.end() && StepMove(name, it->second)) finished.push_back(name);
  }
  // A finished move is dropped; if its stand was leaving, the entry goes too, with its layer's
  // content cleared first.
  for (const std::string& name : finished) {
    moves_.erase(name);
    auto leaving = std::find(removal_.begin(), removal_.end(), name);
    // A finished move of a staying stand needs nothing more.
    if (leaving == removal_.end()) continue;
    removal_.erase(leaving);
    auto entry = std::find_if(stands_.begin(), stands_.end(), [&](const StandEntry& s) { return s.name == name; });
    if (entry == stands_.end()) continue;
    entry->layer->SetContent(nullptr, 0);
    stands_.erase(entry);
  }
}
