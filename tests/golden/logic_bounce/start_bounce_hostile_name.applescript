-- kavrin:startBounce
tell application "Logic Pro"
    reopen
    activate
end tell
tell application "System Events"
    tell process "Logic Pro"
        set bounceWindow to first window whose name contains "Bounce"
        repeat 20 times
            if not (exists button "OK" of bounceWindow) then exit repeat
            click button "OK" of bounceWindow
        end repeat
        delay 0.4
        set nameArea to bounceWindow
        if not (exists (first text field of nameArea whose description is "text field")) then set nameArea to UI element 1 of bounceWindow
        set nameField to first text field of nameArea whose description is "text field"
        set value of nameField to "Song_Drums_Lead \"Vox\" \\ end"
        delay 0.3
        keystroke "g" using {command down, shift down}
        set folderField to missing value
        repeat 25 times
            try
                set folderField to first UI element of sheet 1 of bounceWindow whose description is "text field"
                exit repeat
            end try
            delay 0.2
        end repeat
        if folderField is missing value then error "Bounce: go-to sheet not found"
        repeat 5 times
            set value of folderField to "/Users/tester/Bounces"
            delay 0.2
            if ((value of folderField) as text) is "/Users/tester/Bounces" then exit repeat
        end repeat
        keystroke return
        repeat 25 times
            if not (exists sheet 1 of bounceWindow) then exit repeat
            delay 0.2
        end repeat
        if ((value of nameField) as text) is not "Song_Drums_Lead \"Vox\" \\ end" then
            set value of nameField to "Song_Drums_Lead \"Vox\" \\ end"
            delay 0.3
        end if
        keystroke return
        delay 0.4
        if exists button "Bounce" of bounceWindow then
            click button "Bounce" of bounceWindow
        else
            click button "Bounce" of UI element 1 of bounceWindow
        end if
    end tell
end tell
