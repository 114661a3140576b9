// Class GUIDs of the engine classes and kernel services, and the service GUIDs under which the
// process-wide services are filed. Every folder names these GUIDs through the constants here.
#pragma once
#include "core/object.h"

// Engine classes, in the order RegisterEngineFactories files them.
inline constexpr GUID CLSID_VeskBuffer = MakeGuid("{27DEA9DA-50D9-40E4-AE7C-212DD5A4CBD8}");
inline constexpr GUID CLSID_VeskWindow = MakeGuid("{16678C6F-6371-411C-90DB-2C1E8E68DDA2}");
inline constexpr GUID CLSID_VeskBgMng = MakeGuid("{32011AE3-E50D-4617-A762-88D67FFD39C4}");
inline constexpr GUID CLSID_VeskIfCash = MakeGuid("{C4DC0E44-FD25-42C3-BD6C-ACC5311F02F5}");
inline constexpr GUID CLSID_VeskIfCash2 = MakeGuid("{A43E20F6-ACB4-4541-81A8-73C505A164A0}");
inline constexpr GUID CLSID_VeskIfCash3 = MakeGuid("{0D6BE235-65D8-4506-A1EB-21F83FD27FCF}");
inline constexpr GUID CLSID_VeskCounter = MakeGuid("{C11E5FEE-FF3B-4F17-AD66-CC3D2B45AB5A}");
inline constexpr GUID CLSID_VeskRootJob = MakeGuid("{6D0C70E4-81EE-44A4-9BE0-E7FB5EBD5EBB}");
inline constexpr GUID CLSID_VeskMouse = MakeGuid("{76325993-C73A-4076-947D-749677A573A9}");
inline constexpr GUID CLSID_VeskInput = MakeGuid("{4A9DE709-7E6C-40C8-92AA-F0871A0BA6C7}");
inline constexpr GUID CLSID_VeskFont = MakeGuid("{07543150-28E5-42B1-AD29-6E73E43449C5}");
inline constexpr GUID CLSID_VeskFontMaker = MakeGuid("{AC731F82-E109-4020-8ABF-F843600011BF}");
inline constexpr GUID CLSID_VeskImageEffector = MakeGuid("{AB2AF5E2-0979-40AC-B9D3-FAAE37C2AA7F}");
inline constexpr GUID CLSID_VeskCDBNode = MakeGuid("{8CE43E8D-0EB8-4AEB-8F04-F0654A681543}");
inline constexpr GUID CLSID_VeskArchive2 = MakeGuid("{9125B0FF-5004-40DE-8449-D3E52E0C6F95}");
inline constexpr GUID CLSID_VeskStreamMng = MakeGuid("{5125D981-20C2-4829-BD37-A2CAAD185A35}");
inline constexpr GUID CLSID_VeskAlphaMap = MakeGuid("{5026B60E-1FDD-4B70-8AD7-68D99820DBCD}");
inline constexpr GUID CLSID_VeskDisplayDx9 = MakeGuid("{AAA10809-83AD-441A-8FF1-768D13CF1892}");
inline constexpr GUID CLSID_VeskDrawTarget2D = MakeGuid("{752A5A53-14DC-485E-8329-A54DA2996B38}");
inline constexpr GUID CLSID_VeskSpriteBg = MakeGuid("{9C5D811E-9F7C-409D-9ED8-A71D0DE83490}");
inline constexpr GUID CLSID_VeskSpriteBox = MakeGuid("{5BFEBB9A-BB39-4E28-8C10-664025DBD011}");
inline constexpr GUID CLSID_VeskSpriteEffector = MakeGuid("{22E6AACA-B550-4176-ACD1-83E96D948E4F}");
inline constexpr GUID CLSID_VeskPcmDecorder = MakeGuid("{8962BA1F-A7DF-42C0-84AC-88A60A449EC9}");
inline constexpr GUID CLSID_VeskPcmDevice = MakeGuid("{0DE4B913-D369-4DA6-B07C-69B41739E3DB}");
inline constexpr GUID CLSID_VeskMusicMng = MakeGuid("{713A7C21-FE77-43BF-931F-8514DE9D8C54}");
inline constexpr GUID CLSID_VeskSeMng = MakeGuid("{193FF264-D198-4E2E-93D1-6B350536E2F9}");
inline constexpr GUID CLSID_VeskBg = MakeGuid("{DC8228A3-C240-4778-849F-A60ABF55ED48}");

// Kernel services: each GUID is both the class id and the service id of the one instance.
inline constexpr GUID CLSID_VeskIfDebug = MakeGuid("{0E40FCAF-C5E0-491E-ADA3-8169C3E0C735}");
inline constexpr GUID SID_IfDebug = CLSID_VeskIfDebug;
inline constexpr GUID CLSID_VeskInstanceMng = MakeGuid("{466C2E43-D97D-47C5-8071-125E458654EF}");
inline constexpr GUID SID_InstanceMng = CLSID_VeskInstanceMng;

// Service GUIDs the singleton accessors are asked with.
inline constexpr GUID SID_StreamMng = CLSID_VeskStreamMng;  // created on first use when missing
inline constexpr GUID SID_Display = MakeGuid("{A5FB230E-D82E-4269-B2B7-790E8934B9B5}");
inline constexpr GUID SID_BgMng = MakeGuid("{8FE71A95-25C2-4810-A986-3E00912EB867}");
// The image cache the image manager shares (an IGIfCash1 of class CLSID_VeskIfCash).
inline constexpr GUID SID_BgCache = MakeGuid("{CBF77AC3-BF0C-44CA-9F93-5812BA3C7552}");
inline constexpr GUID SID_Input = MakeGuid("{6F821835-6A1B-4256-9CAA-422DAB6C12E5}");
inline constexpr GUID SID_Mouse = MakeGuid("{DEE4E51C-DB54-4636-8C8E-34990A473373}");
inline constexpr GUID SID_RootJob = MakeGuid("{312BFAEB-A0C9-4EFB-A898-CD0993E56A3D}");
inline constexpr GUID SID_Window = MakeGuid("{D1712FFB-899A-4F81-B79D-257A38683011}");
inline constexpr GUID SID_SeMng = MakeGuid("{1D455386-2F56-4E0F-B880-EC1B9E943DB1}");
inline constexpr GUID SID_FontMaker = MakeGuid("{69367612-58C6-4AB5-995C-E982939723BF}");
// The font maker is filed under this second id too; text sprites ask for it by this one.
inline constexpr GUID SID_FontMaker2 = MakeGuid("{87CE150D-FBE8-49F6-B8FF-631B2A815D28}");
inline constexpr GUID SID_MusicMng = MakeGuid("{EDD4E1D5-35A5-44C1-A26D-129525B3340D}");
inline constexpr GUID SID_PcmDevice = MakeGuid("{6206EF30-C6BC-49D2-BFE8-AB1FE37E202D}");
// The clock is installed under SID_Counter; keyboard input asks its accessor with
// SID_CounterAccessor, under which nothing is filed: the installed container answers.
inline constexpr GUID SID_Counter = MakeGuid("{379E9049-F8A7-44D8-A265-4D3ED0CE4A09}");
inline constexpr GUID SID_CounterAccessor = MakeGuid("{E0B35BE0-8B7A-454A-96F1-47126EE7FCB4}");
