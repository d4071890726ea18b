-- kavrin: routing check
tell application "System Events"
	tell process "Pro Tools"
		set editWindows to (every window whose title contains "Edit: ")
		if (count of editWindows) is 0 then error "No Edit window found"
		set editWindow to item 1 of editWindows
		set outputs to ""
		repeat with trackName in {"Kick \"A\"\\B", "Snare \\ \"B\""}
			set outputs to outputs & (character id 31) & (value of pop up button 2 of UI element "Audio IO" of group ((contents of trackName) & " - Audio Track ") of editWindow)
		end repeat
		log outputs
	end tell
end tell
