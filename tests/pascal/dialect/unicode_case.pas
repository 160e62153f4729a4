program UnicodeCase;
{ The Ansi and Wide case routines change every letter of UTF-8 text; UpperCase and
  LowerCase only ASCII letters, as in Delphi. }
begin
  WriteLn(AnsiUpperCase('ōkami'), ' ', UpperCase('ōkami'));
  WriteLn(AnsiLowerCase('ŌKAMI ÖLÇÜ'), ' ', LowerCase('ŌKAMI'));
  WriteLn(WideUpperCase('café ελληνικά кириллица'), ' ', WideLowerCase('ÉCOLE'));
  WriteLn(AnsiSameText('ÉCOLE', 'école'), ' ', AnsiCompareText('Äb', 'äc') < 0, ' ', SameText('É', 'é'));
  WriteLn(ContainsText('Pokémon', 'KÉM'), ' ', StartsText('éc', 'École'), ' ', EndsText('ÉE', 'année'));
  WriteLn(ReplaceText('Ōkami, ŌKAMI!', 'ōkami', 'wolf'));
  { a malformed byte is kept as it is }
  WriteLn(Length(AnsiUpperCase('a' + #$C3 + 'b')), ' ', Ord(AnsiUpperCase('a' + #$C3 + 'b')[2]), ' ', AnsiUpperCase('a' + #$C3 + 'b')[3]);
end.
