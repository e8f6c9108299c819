// Class ids of the libzplayer class table, in table order. A class this
// library does not provide answers ZPlayerCreateInstance with ZCOM_E_CLASS_NOT_AVAILABLE.
#pragma once

#include <zcom/zcom_types.h>

namespace zplayer {

// Gives hosts compile-time constants for the class argument of ZPlayerCreateInstance, with each
// GUID parsed from its text by a constant expression. The constants are inline, so several source
// files can include the header and still share one object per id, whose address can go straight to
// the factory. One entry is an interface id and belongs in the iid argument instead. The values
// are a contract with hosts already built: changing a digit makes those hosts ask for a class the
// table no longer knows.
inline constexpr ZCLSID CLSID_MediaService = zcom::MakeGuid("6477F717-B4B5-4331-94FD-6E87AA1AF54A");
inline constexpr ZCLSID CLSID_MediaServer = zcom::MakeGuid("5EDCB369-FCA0-4D9A-8833-9F63C68DB91A");
inline constexpr ZCLSID CLSID_CenterServer = zcom::MakeGuid("3C266D10-BDF5-40C0-905E-F13244BE7D07");
inline constexpr ZCLSID CLSID_ReferenceClock = zcom::MakeGuid("F8B398A2-5A1A-458C-9CF4-A0A3B31515AF");
inline constexpr ZCLSID CLSID_MediaPlayer = zcom::MakeGuid("FC15C6B1-4E79-465F-B505-19441B4EB3AE");
inline constexpr ZCLSID CLSID_MediaPlayer2 = zcom::MakeGuid("E08A4FA0-E541-40B4-ACF1-84FC2CEE8BE2");
inline constexpr ZCLSID CLSID_MediaPlayer3 = zcom::MakeGuid("E6503977-7890-468F-BCF4-DFE27A92D8A5");
inline constexpr ZCLSID CLSID_PlaybackSnapshooterService = zcom::MakeGuid("30807133-4700-4F3E-AFAA-1544D5D8A0CC");
inline constexpr ZCLSID CLSID_PlaybackAnnouncementService = zcom::MakeGuid("13550C7E-5D2D-4CF8-B49D-BF6DD1AA8BC0");
inline constexpr ZCLSID CLSID_MediaSnapshooterService = zcom::MakeGuid("4E07A10E-C8EC-11EB-8104-000D3A1125E9");
inline constexpr ZCLSID CLSID_MediaExporter = zcom::MakeGuid("0995A71E-27CF-4F22-BBE2-F32EDC9DD7AE");
inline constexpr ZCLSID CLSID_WatermarkToolkit = zcom::MakeGuid("67265FD1-019D-41FF-B5AB-343DCFCEE893");
inline constexpr ZCLSID CLSID_MediaToolkit = zcom::MakeGuid("32D90CC8-0157-4FAB-AF8C-10B162869B52");
inline constexpr ZCLSID CLSID_ZoltMediaFileConverter = zcom::MakeGuid("5E61A22A-E4A2-4DB1-B566-9D4C0AB32D25");
// Name list class; the client asks it with IID_NameList for 128-byte names.
inline constexpr ZCLSID CLSID_NameList = zcom::MakeGuid("2B6E9F9E-74FC-4C1A-AFCA-7B3DCEAEC701");
// An interface id, so it takes no row of its own when the class ids are counted in table order.
inline constexpr ZIID IID_NameList = zcom::MakeGuid("232AC0A1-EDB5-45E7-B41D-64060D142B4C");
inline constexpr ZCLSID CLSID_NullFisheyeProcessor = zcom::MakeGuid("C535ED35-E9AF-494C-A5C8-49F81BC077EF");
// Fisheye brand 1 ("ImmerVision") processor.
inline constexpr ZCLSID CLSID_FisheyeProcessorBrand1 = zcom::MakeGuid("4B8FDD6D-5DC4-46C7-AFB9-C92837BFB06A");
// Fisheye brand 2 ("VIVOTEK") processor.
inline constexpr ZCLSID CLSID_FisheyeProcessorBrand2 = zcom::MakeGuid("83EEDC18-EBE4-4599-AD51-6292FBFE74EF");
inline constexpr ZCLSID CLSID_ZoltFisheyeProcessor = zcom::MakeGuid("7DFBAC1D-B5D5-4D32-92C4-E01A4FC0F0CA");
inline constexpr ZCLSID CLSID_ZoltOGLFisheyeProcessor = zcom::MakeGuid("8A32FCA4-A1FB-4668-8857-1F5C43C6DF10");
// The number in the name is the table row. Counting class ids only, the file converter is row 14,
// the name list 15 and the last fisheye processor 20, which puts this one at 21.
inline constexpr ZCLSID CLSID_Unavailable21 = zcom::MakeGuid("D12A609F-A9D1-4EE8-94FD-70280773685B");
inline constexpr ZCLSID CLSID_Unavailable22 = zcom::MakeGuid("40B3CD72-7EF6-4745-89EF-AFFB00721B50");
inline constexpr ZCLSID CLSID_GeometryFactory = zcom::MakeGuid("C46320C8-98AC-4EB5-B376-B3F9F5AD34D3");

} // namespace zplayer
