/*
 * Runs the effects of a scenario page on the scene director and keeps the page's continual effects
 * alive from one page to the next. SetOwner links an effect to a director and a command string.
 * The destructor cuts that link from every stored effect. PlayEffects first checks the page's
 * effect lines, then matches the children of "effect/continual" by name against the stored map.
 * Each match is kept, set up again or replaced. The call ends by marking every entry for the next
 * page and ending any effect that the page did not name.
 */
#include "stage/sc_effect.h"

#include <vector>

#include "stage/page_effects.h"
#include "stage/sc_director.h"
#include "storage/cdb_node.h"

HRESULT VeskScEffect::SetOwner(const char* command, VeskScDirector* director) {
  // A null command is stored as the empty string.
  command_ = command ? command : "";
  director_ = director;
  return 0;
}

namespace {

// The child nodes of a node, held: effect lines may change the page while they run.
std::vector<ref_ptr<IGCDBNode>> ChildNodes(IGCDBNode* node) {
  std::vector<ref_ptr<IGCDBNode>> children;
  if (!node) return children;
  CDBEnum* pos = node->BeginNodes();
  while (IGCDBNode* child = node->NextNode(pos)) children.emplace_back(child);
  node->EndNodes(pos);
  return children;
}

}  // namespace

VeskScDirector::~VeskScDirector() {
  // Each stored effect gets a null owner, so an effect still held in the sprite tree no longer
  // points to a destroyed director.
  for (auto& [id, entry] : effects_)
    if (entry.effect) entry.effect->SetOwner(entry.effect->GetCommand().c_str(), nullptr);
}

HRESULT VeskScDirector::PlayEffects(IGCDBNode* page) {
  if (!page) return 0;
  IGScPlayer* player = GetPlayer();
  page->GetNode("effect/line");
  for (const ref_ptr<IGCDBNode>& line : EffectLines(page))
    CheckEffects(line.GetRaw(), player ? player->GetPageNode() : nullptr, false);

  EffectMap& effects = GetEffects();
  for (const ref_ptr<IGCDBNode>& held : ChildNodes(page->FindNode("effect/continual"))) {
    IGCDBNode* entry = held.GetRaw();
    const std::string id = entry->GetName();
    auto it = effects.find(id);
    if (it != effects.end()) {
      IGCDBData* lifetime = entry->FindData("sys/lifetime");
      // Only a long with a nonzero value counts as a lifetime. A missing value or one of another
      // type means the running effect is replaced.
      const bool survivor = lifetime && lifetime->GetType() == CDB_TYPE_LONG &&
                            static_cast<IGCDBDataLong*>(lifetime)->Get() != 0;
      if (survivor) {
        if (it->second.effect) it->second.effect->Setup(entry, page);
        it->second.alive = true;
        continue;
      }
      // Stored anew under a running id: the old effect ends in its own way.
      if (ref_ptr<VeskScEffect> old = it->second.effect) {
        // The map entry lets go of the old effect before Setup(nullptr) ends it. The local
        // reference keeps the effect alive during that call.
        it->second.effect.Reset();
        old->Setup(nullptr, page);
      }
    }
    ref_ptr<VeskScEffect> effect = CreateEffect(entry);
    // When CreateEffect fails, nothing is stored for this name. Any entry left over from before
    // stays unmarked and is removed in the sweep below.
    if (!effect) continue;
    IGCDBData* command = entry->FindData("command");
    effect->SetOwner(command && command->GetType() == CDB_TYPE_STRING ? static_cast<IGCDBDataString*>(command)->Get() : "",
                     this);
    effect->Setup(entry, page);
    if (VeskSprite* root = GetRootSprite()) root->AddChild(effect.get(), 0);
    EffectEntry& slot = effects[id];
    slot.alive = true;
    slot.effect = effect;
  }

  // Entries marked on this page are unmarked for the next one, and the rest are erased. For
  // example, "rain" stored on page A but absent from page B is unmarked when B plays, so it is
  // erased and ended with Setup(nullptr, B).
  for (auto it = effects.begin(); it != effects.end();) {
    if (it->second.alive) {
      it->second.alive = false;
      ++it;
      continue;
    }
    ref_ptr<VeskScEffect> gone = it->second.effect;
    it = effects.erase(it);
    if (gone) gone->Setup(nullptr, page);
  }
  return 0;
}

