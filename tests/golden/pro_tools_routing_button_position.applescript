-- kavrin: routing button position
tell application "Pro Tools" to activate
tell application "System Events"
	tell process "Pro Tools"
		repeat 30 times
			if exists menu bar 1 then exit repeat
			delay 0.5
		end repeat
		set editWindows to (every window whose title contains "Edit: ")
		if (count of editWindows) is 0 then error "No Edit window found"
		set editWindow to item 1 of editWindows
		set trackName to "Kick \"A\"\\B"
		repeat with groupName in {trackName & " - Audio Track ", trackName, trackName & " - Audio Track", trackName & " - "}
			try
				log (position of pop up button 2 of group "Audio IO" of group (contents of groupName) of editWindow)
				return
			end try
		end repeat
		repeat with trackGroup in (every group of editWindow whose name contains trackName)
			try
				log (position of pop up button 2 of group "Audio IO" of trackGroup)
				return
			end try
		end repeat
		error "Could not find routing button for track: " & trackName
	end tell
end tell
