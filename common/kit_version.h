/* The kit's one version: every deliverable's version resource, ryntamid's identity strings and
   the name of the kit's archive take it from here. Read by the resource compiler, by CMake and
   by scripts/make-dist.sh, so it holds plain #define lines only. */
#ifndef KIT_VERSION_H
#define KIT_VERSION_H

#define KIT_VERSION_MAJOR 8
#define KIT_VERSION_MINOR 5
#define KIT_VERSION_BUILD 23
#define KIT_VERSION_REVISION 1
#define KIT_VERSION_TEXT "8.05.23.1"

#define KIT_PRODUCT_MAJOR 1
#define KIT_PRODUCT_MINOR 16
#define KIT_PRODUCT_VERSION_TEXT "1.16"

#define KIT_PRODUCT_NAME "Ryn Tam"
#define KIT_COMPANY_NAME "Rynhold Imaging"
#define KIT_COPYRIGHT "Copyright \x00a9 2008-2026 Rynhold Imaging"

/* A narrow literal of this file as a wide one: KIT_WIDE(KIT_VERSION_TEXT). */
#define KIT_WIDE_(text) L##text
#define KIT_WIDE(text) KIT_WIDE_(text)

#endif
