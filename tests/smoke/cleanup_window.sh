#!/usr/bin/env bash
# The cleanup page's explorer and duplicate finder in the real window, on a
# generated user folder in the sandbox: the treemap of its folders, walking
# into one and back up, its large files, a duplicate group, and moving the
# copy to the (sandbox's) trash, which takes it off the list and off the disk
# while the original stays. Screenshots go to the output folder.
#   xvfb-run -a -s "-screen 0 1600x1000x24" bash cleanup_window.sh <zov-avoduz> [output folder]
set -euo pipefail
bin="$1"
out="${2:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/docs/screenshots}"
win_name=cleanup_window
# shellcheck source=window.sh
source "$(dirname "${BASH_SOURCE[0]}")/window.sh"
win_begin

# The generated user folder: large files (sparse, so nothing is written)
# under the folders the large-file finder reads, a few small ones, and one
# 6 MB file of random bytes with an identical copy.
home="$USERPROFILE"
mkdir -p "$home/Downloads" "$home/Documents/photos" "$home/Videos" "$home/Desktop" "$home/Music"
truncate -s 900M "$home/Downloads/win11_23h2.iso"
truncate -s 310M "$home/Videos/holiday_2026.mp4"
truncate -s 120M "$home/Documents/backup_2025.zip"
truncate -s 40M "$home/Music/album.flac"
head -c 200000 /dev/urandom > "$home/Desktop/notes.txt"
head -c 6291456 /dev/urandom > "$home/Documents/photos/IMG_0412.jpg"
cp "$home/Documents/photos/IMG_0412.jpg" "$home/Downloads/IMG_0412 (1).jpg"
original="$home/Documents/photos/IMG_0412.jpg"
copy="$home/Downloads/IMG_0412 (1).jpg"

win_start "$bin"

# --- the explorer: treemap, into a folder and back, large files ---
win_goto maintenance explorer
win_wait_text '용량 비중 트리맵' 60
for tile in Downloads Videos Documents Music; do
  wait_for 30 win_box --data "tile=$tile" || win_fail "no treemap tile for $tile"
done
win_wait_text 'win11_23h2\.iso' 60
win_wait_text 'holiday_2026\.mp4'
win_wait_text 'backup_2025\.zip'
if win_match 'album\.flac\n' >/dev/null; then win_fail "a 40 MB file is listed among the large files (50 MB and up)"; fi
win_shot "$out/cleanup_explorer.png"
win_reveal '대용량 파일 찾기 (50MB+)'
win_shot "$out/cleanup_large_files.png"
win_click_data tile=Downloads
win_wait_text "상위 \\d+개 합계 906\\.0 MB" 60
wait_for 30 win_box --data "entry=win11_23h2.iso" || win_fail "the Downloads folder does not list its iso"
win_click_in explorer '상위 폴더'
wait_for 30 win_box --data "tile=Videos" || win_fail "going up did not come back to the user folder"
echo "$win_name: explorer ok (treemap of the user folder, into Downloads and back, large files listed)"

# --- the duplicate finder and the trash ---
win_goto maintenance duplicates
win_fill '중복 검색 경로' "$home"
win_click_in duplicates '중복 파일 찾기'
win_wait_text '해시 #\S+ · 2개 동일 파일 \(개당 6\.0 MB\)' 60
win_wait_text '원본 유지'
win_wait_text '중복 사본'
group="$(win_match '(해시 #\S+) · 2개')"
win_shot "$out/cleanup_duplicates.png"
win_click_in duplicates '중복 1개 휴지통 이동 (6.0 MB)'
win_wait_text '중복 사본을 휴지통으로 이동할까요\?' 60
win_wait_text '동일한 중복 사본 1개\(6\.0 MB\)만 Windows 휴지통으로 이동합니다\.'
win_shot "$out/cleanup_duplicates_confirm.png"
win_click_in dialog '휴지통으로 이동'
win_wait_text '중복 파일 1개를 휴지통으로 안전 이동했습니다 \(6\.0 MB\)\.' 60
win_wait_gone "$group · 2개" 60
win_wait_text "검색 경로를 확인한 뒤 '중복 파일 찾기' 버튼을 눌러" 60
win_shot "$out/cleanup_duplicates_moved.png"
# One of the pair is in the sandbox's trash (with its origin), the other is
# where it was.
trashed="$(find "$XDG_DATA_HOME/Trash/files" -maxdepth 1 -type f -name 'IMG_0412*' | head -n1)"
[ -n "$trashed" ] || win_fail "nothing named IMG_0412* in $XDG_DATA_HOME/Trash/files"
info="$XDG_DATA_HOME/Trash/info/$(basename "$trashed").trashinfo"
[ -f "$info" ] || win_fail "no $info"
if [ -e "$original" ] && [ ! -e "$copy" ]; then gone="$copy"; kept="$original"
elif [ -e "$copy" ] && [ ! -e "$original" ]; then gone="$original"; kept="$copy"
else win_fail "expected exactly one of the pair left on disk"
fi
cmp -s "$trashed" "$kept" || win_fail "the trashed file is not the copy's bytes"
grep -q '^Path=' "$info" || win_fail "the trash entry has no origin: $(cat "$info")"
echo "$win_name: duplicates ok ($group, $(basename "$gone") moved to the trash, $(basename "$kept") kept)"

win_stop
echo "$win_name: 2 passed, 0 failed"
