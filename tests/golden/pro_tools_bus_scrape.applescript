-- kavrin: bus scrape
on joinEntries(entries)
	set joined to ""
	repeat with entry in entries
		set joined to joined & (character id 31) & ((contents of entry) as text)
	end repeat
	return joined
end joinEntries
tell application "System Events"
	tell process "Pro Tools"
		set ioItem to menu item "I/O" of menu 1 of menu item "Edit Window Views" of menu "View" of menu bar item "View" of menu bar 1
		if (value of attribute "AXMenuItemMarkChar" of ioItem) is not "✓" then click ioItem
		set editWindow to first window whose title contains "Edit: "
		set trackGroups to a reference to (every group of editWindow whose title ends with " - Routing Folder Track " or title ends with " - Audio Track " or title ends with " - Aux Track ")
		set titleList to title of trackGroups
		set inputList to title of pop up button 1 of group "Audio IO" of trackGroups
		set outputList to value of pop up button 2 of group "Audio IO" of trackGroups
	end tell
end tell
log my joinEntries(titleList)
log "@@@Zelta@@@"
log my joinEntries(inputList)
log "@@@Zelta@@@"
log my joinEntries(outputList)
