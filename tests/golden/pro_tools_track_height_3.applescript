-- kavrin: track height
tell application "Pro Tools" to activate
tell application "System Events"
	tell process "Pro Tools"
		repeat 8 times
			key code 125 using {control down, option down}
		end repeat
		delay 0.1
		repeat 3 times
			key code 126 using {control down, option down}
		end repeat
	end tell
end tell
