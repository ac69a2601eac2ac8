# ryntamid, the identity string library (x64 only).
copy mingw-x64 ryntamid.dll x64
