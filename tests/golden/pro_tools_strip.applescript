-- kavrin: strip
tell application "Pro Tools" to activate
tell application "System Events"
	tell process "Pro Tools"
		if not (exists window "Strip Silence") then
			click menu item "Strip Silence" of menu "Edit" of menu bar item "Edit" of menu bar 1
		end if
		click button "Strip" of window "Strip Silence"
	end tell
end tell
