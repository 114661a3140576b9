// The scenario player's interface: it runs a story held in scenario tables, exposes its state
// databases and current page, takes requests and named callbacks, saves and loads. One player
// per game, created by class id through the service registry.
#pragma once
#include <cstdint>

#include "core/callback.h"
#include "core/object.h"
#include "core/ref_ptr.h"
#include "storage/cdb_node.h"
#include "storage/stream.h"

struct IGBg;
struct IGScDirector;
struct IGScPlayer;
// A file of the save-stream enumeration: its path (folder and name) and its last-write time in
// 100-nanosecond intervals since 1601 (UTC), low half first.
struct SaveStreamFileInfo {
  char path[2048] = {};
  std::uint32_t write_time_low = 0;
  std::uint32_t write_time_high = 0;
};

inline constexpr GUID CLSID_VeskScenario = MakeGuid("{BB825D36-6D6A-4215-8F91-79C10906A4BB}");

// Result of request handlers, commands and waits. Waits compare with SC_SEQ_END only.
enum VESK_SC_SEQ_RESULT : std::int32_t {
  SC_SEQ_NONE = 0,      // no handler for the request, or an error was reported
  SC_SEQ_CONTINUE = 1,  // go on (waiting)
  SC_SEQ_END = 2,       // leave the wait, end the run
};

// A request handler: Invoke(request name, parameter, player).
using IGScRequestProc = IGCallbackProc_r3<VESK_SC_SEQ_RESULT, const char*, const char*, IGScPlayer*>;

// Told of a save the player did not ask for that failed: Invoke(player, what), what null for
// the global save data, else the save stream's kind.
using IGSaveFailedProc = IGCallbackProc<void, IGScPlayer*, const char*>;

// What became of the global save file at start.
enum GLOBAL_SAVE_READ : std::int32_t {
  GLOBAL_SAVE_NOT_READ = 0,  // no file, or none named: the defaults
  GLOBAL_SAVE_TAKEN,         // read and taken
  GLOBAL_SAVE_SET_ASIDE,     // damaged or another application's: renamed aside, the defaults
  GLOBAL_SAVE_KEPT,          // damaged or another application's, and not renamed: left as it
                             // is and never written over in this run; the defaults
  GLOBAL_SAVE_UNREADABLE,    // there but not readable: left as it is and never written over in
                             // this run; the defaults
};

// Byte size of a save header.
inline constexpr std::uint32_t kSaveHeaderSize = 620;

// Slots in their fixed order. Node and director getters add no reference; outputs through
// handles do. Texts are Shift-JIS.
struct IGScPlayer : IUnknown {
  // Start-up with the game's system database; with load_project the scenario files of the
  // project are loaded too. A failing data table is returned and the player stays uninitialised.
  virtual HRESULT Initialize(IGCDBNode* system, bool load_project) = 0;
  // Reads one scenario table and indexes its labels; E_FAIL after a report on any error.
  virtual HRESULT AppendFile(IGStream* stream, const char* name) = 0;
  // Drops the first file of that name (ignoring case) and its labels; E_FAIL when absent.
  virtual HRESULT RemoveFile(const char* name) = 0;
  virtual HRESULT Terminate() = 0;
  virtual IGCDBNode* GetSystemDB() = 0;
  virtual IGCDBNode* GetTableDB() = 0;
  virtual IGCDBNode* GetLocalDefaultsDB() = 0;
  virtual IGCDBNode* GetLocalDB() = 0;
  virtual IGCDBNode* GetGlobalDB() = 0;
  virtual IGCDBNode* GetPageNode() = 0;
  virtual IGCDBNode* GetPrevPageNode() = 0;
  // The director of the current run, or null.
  virtual IGScDirector* GetDirector() = 0;
  virtual HRESULT Run(IGScDirector* director) = 0;
  // Resets the per-play state; with a label, jumps there and returns the jump's result.
  virtual HRESULT Restart(const char* label) = 0;
  virtual HRESULT Load(IGStream* stream) = 0;
  virtual HRESULT SaveToFile(const char* path, const char* title) = 0;
  virtual HRESULT Save(IGStream* stream, const char* title) = 0;
  virtual HRESULT SaveStream(const char* kind) = 0;
  virtual HRESULT SetSaveStreamFilter(const char* title) = 0;
  virtual bool NextSaveStreamFile(SaveStreamFileInfo* out) = 0;
  virtual HRESULT EndSaveStreamEnum() = 0;
  // header: kSaveHeaderSize bytes.
  virtual HRESULT ReadSaveHeader(IGStream* stream, std::uint8_t* header, ref_ptr<IGBg>& picture,
                                 ref_ptr<IGCDBNode>& info) = 0;
  virtual HRESULT ReadSaveHeaderFromFile(const char* path, std::uint8_t* header,
                                         ref_ptr<IGBg>& picture, ref_ptr<IGCDBNode>& info) = 0;
  virtual HRESULT ReadSaveState(IGStream* stream, std::uint8_t* header, ref_ptr<IGCDBNode>& state) = 0;
  virtual HRESULT ReadSaveStateFromFile(const char* path, std::uint8_t* header,
                                        ref_ptr<IGCDBNode>& state) = 0;
  // Save data chosen for loading, held until the game restarts the run with it.
  virtual bool HasPendingLoad() = 0;
  // Holds the stream (null drops what is held). 0.
  virtual HRESULT SetPendingLoad(IGStream* stream) = 0;
  // Another reference to the held stream and 0; E_FAIL (out untouched) when none is held.
  virtual HRESULT GetPendingLoad(ref_ptr<IGStream>& out) = 0;
  virtual HRESULT ClearPendingLoad() = 0;
  virtual bool IsCallStackEmpty() = 0;
  virtual HRESULT Go(const char* label) = 0;
  virtual HRESULT Gosub(const char* label, const char* return_label) = 0;
  virtual HRESULT Return() = 0;
  virtual HRESULT Exit(const char* code) = 0;
  virtual HRESULT GoEx(const char* label) = 0;
  // A nested run of a label with up to nine argument strings (null: none).
  virtual HRESULT Call(IGScDirector* director, const char* label, const char* arg1,
                       const char* arg2, const char* arg3, const char* arg4, const char* arg5,
                       const char* arg6, const char* arg7, const char* arg8, const char* arg9) = 0;
  virtual HRESULT RunFrom(IGScDirector* director, const char* label, bool replay) = 0;
  // Writes the global save data (settings, read marks, gallery state). It is written at many
  // points the game does not drive (a run's start and end, settings applied, shut-down), so a
  // failure is also handed to the proc of SetSaveFailedProc. A global save file that LoadGlobal
  // found there but could not take, and could not set aside, is never written over: E_FAIL then,
  // with nothing handed on (the game told the player at start).
  virtual HRESULT SaveGlobal() = 0;
  // Saves made without the player asking (the global save data, and the save streams of
  // SaveStream) that fail are handed to this proc, each time, for the game to tell the player:
  // Invoke(player, what), what null for the global save data, else the save stream's kind. Null
  // removes it.
  virtual void SetSaveFailedProc(IGSaveFailedProc* proc) = 0;
  // Replaces the global database by the global save file's content when the file is this
  // application's. A file that is there but cannot be taken is kept from the next write: one that
  // reads but is damaged or another application's is renamed aside first, one that cannot be
  // read is left as it is (GetGlobalSaveRead tells which). 0 when the file was taken, else E_FAIL.
  virtual HRESULT LoadGlobal() = 0;
  // What the last LoadGlobal found; with aside, the name a rejected file was given.
  virtual GLOBAL_SAVE_READ GetGlobalSaveRead(const char** aside) = 0;
  virtual HRESULT ResetLocalFlags() = 0;
  virtual bool DefineFlag(const char* name, bool local, std::int32_t value, bool overwrite) = 0;
  virtual bool IsFlag(const char* name) = 0;
  virtual std::int32_t GetFlag(const char* name) = 0;
  virtual HRESULT SetFlag(const char* name, std::int32_t value) = 0;
  virtual HRESULT CaptureThumbnail() = 0;
  virtual HRESULT SetHistoryLimits(std::int32_t history_pages, std::int32_t save_point_pages) = 0;
  virtual HRESULT ClearHistory() = 0;
  virtual HRESULT AddHistoryPage(IGCDBNode* page, std::int32_t entry_ends) = 0;
  virtual std::int32_t GetHistoryCount() = 0;
  // 0 is the newest; null outside 0 .. count - 1.
  virtual IGCDBNode* GetHistoryPage(std::int32_t index) = 0;
  virtual HRESULT ShowBacklog() = 0;
  virtual HRESULT AddContinualEffect(const char* name, IGCDBNode* effect) = 0;
  virtual HRESULT RemoveContinualEffect(const char* name) = 0;
  virtual HRESULT MarkContinualEffect(const char* name) = 0;
  // 0 none, 1 advance pressed, 2 fast skip held, 3 skip held or a request waiting, 5 skip to
  // the next menu; written every frame by the observer job.
  virtual std::int32_t GetSkipMode() = 0;
  virtual HRESULT TakeSavePoint() = 0;
  virtual HRESULT BuildPage(IGCDBNode* source, IGCDBNode* target) = 0;
  virtual HRESULT SnapshotConfig() = 0;
  virtual HRESULT RestoreConfigDefaults() = 0;
  virtual HRESULT ApplyConfig(bool revert) = 0;
  // Requests: a mailbox of one named request, taken by the next wait of the outermost run.
  virtual HRESULT PostRequest(const char* name, const char* parameter) = 0;
  virtual HRESULT EnableRequests(bool on) = 0;
  // E_FAIL when the name has no handler entry.
  virtual HRESULT SetRequestDisabled(const char* name, bool on) = 0;
  virtual bool IsRequestDisabled(const char* name) = 0;
  virtual bool AreRequestsEnabled() = 0;
  // Null when nothing is pending or while a request is being processed.
  virtual const char* GetPendingRequest() = 0;
  virtual HRESULT CancelRequest() = 0;
  virtual VESK_SC_SEQ_RESULT ProcessRequest() = 0;
  virtual bool IsProcessingRequest() = 0;
  // Stores the handler under the name (clearing its disabled flag); null removes the entry.
  virtual HRESULT RegisterRequest(const char* name, IGScRequestProc* handler) = 0;
  virtual HRESULT DebugDumpToFile(const char* path, std::uint32_t flags) = 0;
  virtual HRESULT DebugDump(IGStream* stream, std::uint32_t flags) = 0;
  virtual HRESULT DebugWait(IGScDirector* director) = 0;
  virtual HRESULT ScriptCheck(IGScDirector* director) = 0;
  virtual HRESULT PackTables(const char* archive_path) = 0;
  // Keeps its slot; does nothing and returns 0.
  virtual HRESULT NoOperation() = 0;
  // Reports a scenario error with the position of the running row.
  virtual void ReportError(const char* text) = 0;
  // (The destructor's slot lies here in the binary table; IUnknown declares it.)
  // A flag's value when text names a flag, else text read as a number.
  virtual std::int32_t GetOperandValue(const char* text) = 0;
};
