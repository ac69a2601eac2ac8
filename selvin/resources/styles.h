/* Window, dialog and control style bits used by the wizard's dialog templates. The resource
   compiler reads this file on every build host, so the values are written out here instead of
   coming from a platform header. */
#ifndef SELVIN_RESOURCES_STYLES_H
#define SELVIN_RESOURCES_STYLES_H

#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_VSCROLL 0x00200000L
#define WS_SYSMENU 0x00080000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L

#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L

#define BS_MULTILINE 0x2000L
#define SS_ICON 0x3L
#define SS_ETCHEDHORZ 0x10L
#define SS_NOPREFIX 0x80L
#define ES_AUTOHSCROLL 0x80L
#define LBS_MULTIPLESEL 0x8L
#define LBS_NOINTEGRALHEIGHT 0x100L
#define CBS_DROPDOWNLIST 0x3L

/* Every page of the wizard. */
#define WIZARD_DIALOG_STYLE (DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU)

/* Language ids of the five sets: the neutral default (English texts) and the four translations. */
#define WIZARD_LANG_DEFAULT 0x00, 0x02 /* 2048 */
#define WIZARD_LANG_JAPANESE 0x11, 0x01 /* 1041 */
#define WIZARD_LANG_CHINESE_SIMPLIFIED 0x04, 0x02 /* 2052 */
#define WIZARD_LANG_CHINESE_TRADITIONAL 0x04, 0x01 /* 1028 */
#define WIZARD_LANG_KOREAN 0x12, 0x01 /* 1042 */

#endif
