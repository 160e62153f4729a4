program ScriptLike;
{ Code in the style of information scripts: cutting values out of a page, collecting
  records in dynamic arrays, helpers with var parameters and nested routines. }
uses SysUtils;
type
  TGenre = (gAction, gPuzzle, gRacing);
  TGenres = set of TGenre;
  TGame = record
    Title: string;
    Year: Integer;
    Genres: TGenres;
    Score: Double;
  end;
  TGames = array of TGame;
const
  Page = '<li><b>Doom</b> (1993) action 8.5</li>' +
         '<li><b>Myst</b> (1993) puzzle 7.9</li>' +
         '<li><b>Out Run</b> (1986) racing action 7.2</li>';
var
  Games: TGames;
  Rest, Line: string;
  i, Count: Integer;
  Total: Double;

function Between(const S, StartTag, EndTag: string): string;
var
  p, q: Integer;
begin
  Result := '';
  p := Pos(StartTag, S);
  if p = 0 then
    Exit;
  p := p + Length(StartTag);
  q := Pos(EndTag, Copy(S, p, Length(S)));
  if q > 0 then
    Result := Copy(S, p, q - 1);
end;

function CutItem(var S: string): string;
var
  p: Integer;
begin
  p := Pos('</li>', S);
  if p = 0 then
  begin
    Result := '';
    S := '';
  end
  else
  begin
    Result := Copy(S, 5, p - 5);
    Delete(S, 1, p + 4);
  end;
end;

function ParseGame(const Item: string): TGame;
var
  Words: string;

  function NextWord: string;
  var
    sp: Integer;
  begin
    Words := Trim(Words);
    sp := Pos(' ', Words);
    if sp = 0 then
    begin
      Result := Words;
      Words := '';
    end
    else
    begin
      Result := Copy(Words, 1, sp - 1);
      Delete(Words, 1, sp);
    end;
  end;

var
  W: string;
begin
  Result.Title := Between(Item, '<b>', '</b>');
  Result.Year := StrToIntDef(Between(Item, '(', ')'), 0);
  Result.Genres := [];
  Words := Copy(Item, Pos(')', Item) + 1, Length(Item));
  repeat
    W := NextWord;
    if W = 'action' then Include(Result.Genres, gAction)
    else if W = 'puzzle' then Include(Result.Genres, gPuzzle)
    else if W = 'racing' then Include(Result.Genres, gRacing)
    else if W <> '' then Result.Score := StrToFloat(W);
  until W = '';
end;

function GenreText(G: TGenres): string;
var
  k: TGenre;
begin
  Result := '';
  for k := Low(TGenre) to High(TGenre) do
    if k in G then
    begin
      if Result <> '' then
        Result := Result + '+';
      case k of
        gAction: Result := Result + 'action';
        gPuzzle: Result := Result + 'puzzle';
        gRacing: Result := Result + 'racing';
      end;
    end;
end;

procedure SortByScore(var A: TGames);
var
  i, j: Integer;
  T: TGame;
begin
  for i := 0 to High(A) - 1 do
    for j := i + 1 to High(A) do
      if A[j].Score > A[i].Score then
      begin
        T := A[i];
        A[i] := A[j];
        A[j] := T;
      end;
end;

begin
  Rest := Page;
  Count := 0;
  while Rest <> '' do
  begin
    Line := CutItem(Rest);
    if Line = '' then
      Break;
    SetLength(Games, Count + 1);
    Games[Count] := ParseGame(Line);
    Inc(Count);
  end;
  SortByScore(Games);
  Total := 0;
  for i := 0 to High(Games) do
  begin
    WriteLn(Format('%-8s %4d %-14s %.1f', [Games[i].Title, Games[i].Year, GenreText(Games[i].Genres), Games[i].Score]));
    Total := Total + Games[i].Score;
  end;
  WriteLn('average ', Total / Length(Games):0:2, ' of ', Length(Games));
  Games[0].Title := UpperCase(Games[0].Title);
  WriteLn(Games[0].Title, ' ', Games[1].Title, ' ', gAction in Games[2].Genres);
end.
