// A page effect: a job that lives as long as the page chain keeps its continual-effect entry
// ("effect/continual/<id>" of the page). The director's effect runner creates one per new
// entry, configures it again on every page that still holds the entry, and asks it to stop with
// a null node once the entry is gone; each kind then fades out or ends in its own way and
// detaches itself.
#pragma once
#include <string>

#include "core/job.h"

struct IGCDBNode;
class VeskScDirector;

class VeskScEffect : public VeskJob {
 public:
  // Stores the command that created the effect and its director (not held: the director
  // outlives its effects' use of it). 0.
  virtual HRESULT SetOwner(const char* command, VeskScDirector* director);
  // With an entry: (re)configures the effect from it; with null: asks the effect to stop.
  virtual void Setup(IGCDBNode* entry, IGCDBNode* page) = 0;

  const std::string& GetCommand() const { return command_; }
  VeskScDirector* GetDirector() const { return director_; }

 private:
  std::string command_;
  VeskScDirector* director_ = nullptr;
};
